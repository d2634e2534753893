// The player of one file's PSG files (one chip, or two played together, chip 1
// left and chip 2 right): its controls, its piano rolls, and the playback.
//
// Playback: a worker of its own (the engine again, so that a conversion never
// holds it up) renders the music in chunks of a quarter of a second; the page
// queues each chunk as an AudioBufferSourceNode right after the one before,
// keeps about a second queued, and asks for the next chunk whenever one ends.
// The position follows from the audio clock (AudioContext.currentTime) and
// the music time the worker gives each chunk. A change of setting while
// playing starts the playback again from the same frame.
"use strict";

const CHIP_NAMES = { ay: "AY-3-8910", ym: "YM2149" };
const SN_LOG_NAME = "the SN76489 log, through an SN76489";
const CHUNK_SECONDS = 0.25;
const QUEUED_SECONDS = 1;
const START_DELAY = 0.03;       // seconds from a first chunk's arrival to its sound

let playerCount = 0;  // for the controls' ids

// One playback at a time on the page.
const playback = { context: null, worker: null, player: null, session: 0, chunks: [], end: 0, asked: false, ended: false,
  animating: false };

function playbackWorker() {
  if (!playback.worker) {
    playback.worker = new Worker(engineUrl);
    playback.worker.onmessage = (event) => queueChunk(event.data);
    playback.worker.onerror = playback.worker.onmessageerror = playbackFailed;
  }
  return playback.worker;
}

// A failed worker ends the playback, says why, and is replaced at the next Play.
function playbackFailed(event) {
  event.preventDefault();
  playback.worker.terminate();
  playback.worker = null;
  const { player } = playback;
  if (!player) return;
  player.wavNote.textContent = `The playback stopped: ${event.message || "the player's worker failed"}`;
  player.reachEnd();
}

function audioContext() {
  if (!playback.context) playback.context = new AudioContext();
  if (playback.context.state === "suspended") playback.context.resume();
  return playback.context;
}

function queueChunk({ session, left, right, seconds, ended }) {
  if (session !== playback.session) return;
  const { context, player } = playback;
  playback.asked = false;
  playback.end = Math.max(playback.end, context.currentTime + START_DELAY);
  if (left.length) {
    const buffer = context.createBuffer(2, left.length, context.sampleRate);
    buffer.copyToChannel(left, 0);
    buffer.copyToChannel(right, 1);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.onended = keepQueued;
    source.start(playback.end);
    playback.chunks.push({ source, start: playback.end, duration: buffer.duration, seconds });
    playback.end += buffer.duration;
  }
  playback.ended = ended;
  if (player.state === "starting") player.started();
  keepQueued();
}

// Asks for the next chunk while less than QUEUED_SECONDS is queued; ends
// the playback once the last chunk has sounded.
function keepQueued() {
  const { context, chunks } = playback;
  if (!playback.player) return;
  while (chunks.length > 1 && chunks[0].start + chunks[0].duration < context.currentTime) chunks.shift();
  if (playback.ended) {
    const last = chunks[chunks.length - 1];
    if (!last || context.currentTime >= playback.end) playback.player.reachEnd();
    else last.source.onended = () => playback.player?.reachEnd();
  } else if (!playback.asked && playback.end - context.currentTime < QUEUED_SECONDS) {
    playback.asked = true;
    playback.worker.postMessage({ type: "more", session: playback.session });
  }
}

function stopChunks() {
  for (const { source } of playback.chunks) {
    source.onended = null;
    source.stop();
  }
  playback.chunks = [];
  playback.session++;
  playback.player = null;
}

function animatePosition() {
  const { player } = playback;
  playback.animating = Boolean(player);
  if (!player) return;
  player.showPosition(player.currentFrame());
  requestAnimationFrame(animatePosition);
}

// The colour of channel A, B or C in the rolls.
function swatch(channel) {
  return element("span", { class: `swatch swatch-${"abc"[channel]}`, "aria-hidden": "true" });
}

// What the colours and the hatching mean; the rolls' text says it in words.
function rollLegend() {
  const legend = element("p", { class: "roll-legend", "aria-hidden": "true" });
  ROLL_CHANNELS.forEach((name, channel) => legend.append(swatch(channel), `${name} `));
  legend.append(element("span", { class: "swatch swatch-hatched" }), "level from the envelope");
  return legend;
}

// The renderer plays frame rates from 1 to 1000 Hz.
function usableRate(hz) {
  return Number.isFinite(hz) && hz >= 1 && hz <= 1000;
}

// Bytes of sound in a WAV file: the size of its "data" chunk.
function wavDataSize(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 12; at + 8 <= bytes.length; at += 8 + view.getUint32(at + 4, true)) {
    if (String.fromCharCode(...bytes.subarray(at, at + 4)) === "data") return view.getUint32(at + 4, true);
  }
  return 0;
}

class Player {
  // song: { title, names (one per chip), chips (PSG bytes), rolls ({ facts }
  // per chip, see PianoRoll), clock (Hz, 0 if none), chip ({ kind: "ay" or
  // "ym", pin26Low, origin: "header", "ssg" or "none" } from the conversion;
  // none: the AY-3-8910), estimate (Hz, NaN if none), rateName (what the
  // estimate is called), wavName, clockSource, and for a conversion loopFrame
  // (-1 if none), clockOrigin (whose clock the PSG files are for, when not the
  // file's), ssgChip (the OPN chip whose SSG the file holds), log (the VGM
  // file's bytes, when kept), logSsg (the log's SSG writes were converted),
  // logSn76489 (its SN76489's were: the log plays through an SN76489),
  // logClock (Hz the log's writes were made for, 0 if none) and logClockOrigin
  // (whose clock that is) }; ask(message) sends a job to the page's worker.
  // The log plays through the chip chosen, as the PSG files do.
  constructor(song, ask) {
    this.song = song;
    this.ask = ask;
    this.id = `player${++playerCount}`;
    this.clock = song.clock || FACTS.defaultClock;
    this.chip = { kind: song.chip?.kind === "ym" ? "ym" : "ay", pin26Low: Boolean(song.chip?.pin26Low) };
    this.rate = usableRate(song.estimate) ? song.estimate : 50;
    this.loopFrame = song.loopFrame ?? song.rolls.map((roll) => roll.facts.loopFrame).find((frame) => frame >= 0) ?? -1;
    this.frameCount = Math.max(...song.rolls.map((roll) => roll.facts.frames));
    this.repeat = this.loopFrame >= 0;
    this.muted = song.chips.flatMap(() => [false, false, false]);
    this.position = 0;
    this.source = "psg";  // or "log": the log itself, as logged
    this.state = "paused";
    this.rolls = song.rolls.map((roll, chip) => new PianoRoll(roll.facts, song.names[chip], (frame) => this.seekTo(frame),
      (size) => this.ask({ type: "roll", bytes: song.chips[chip], settings: { ...this.rollSettings(), ...size } })));
    this.element = this.controls();
    this.rollsElement = element("div", { class: "rolls" });
    this.rollsElement.append(rollLegend(), ...this.rolls.map((roll) => roll.element));
    this.showSettings();
  }

  controls() {
    const box = element("div", { class: "player", role: "group", "aria-label": `Player for ${this.song.title}`,
      "data-loop-frame": String(this.loopFrame) });
    this.playButton = element("button", { type: "button", class: "play" }, "Play");
    this.playButton.addEventListener("click", () => (this.state === "paused" ? this.play() : this.pause()));
    this.slider = element("input", { type: "range", id: `${this.id}-position`, min: 0, max: this.frameCount, step: 1, value: 0 });
    this.slider.addEventListener("input", () => this.drag());
    this.slider.addEventListener("change", () => this.seekTo(Number(this.slider.value)));
    this.time = element("span", { class: "time" });
    const line = element("div", { class: "player-line" });
    line.append(this.playButton, element("label", { for: this.slider.id, class: "hidden-label" }, "Position"), this.slider, this.time);
    this.saveButton = element("button", { type: "button" }, "Save WAV");
    this.saveButton.addEventListener("click", () => this.saveWav());
    const settings = element("div", { class: "player-line" });
    settings.append(this.rateChoice(), this.chipChoice(), this.repeatBox(), this.saveButton);
    if (this.song.log) settings.prepend(this.sourceChoice());
    this.clockNote = element("p", { class: "clock-note" });
    this.chipNote = element("p", { class: "clock-note chip-note" });
    this.wavNote = element("p", { class: "wav-note", role: "status" });
    box.append(line, settings, this.muteBoxes(), this.clockNote, this.chipNote, this.wavNote);
    return box;
  }

  // The clock the chip plays at: the PSG files', or the log's own.
  playedLogClock() {
    return this.song.logClock || this.clock;
  }

  describeClock() {
    const log = this.source === "log";
    const clock = log ? this.song.logClock : this.song.clock;
    const origin = log ? this.song.logClockOrigin : this.song.clockOrigin;
    this.clockNote.textContent = clock
      ? `Chip clock ${clock.toLocaleString("en")} Hz, ${origin ?? "from the file"}.`
      : `${this.song.clockSource}: played at ${(log ? this.playedLogClock() : this.clock).toLocaleString("en")} Hz.`;
  }

  // AY-3-8910 or YM2149, the file's own first; pin 26 low (the YM's clock
  // halved) as the file says.
  chipChoice() {
    const select = element("select", { id: `${this.id}-chip` });
    for (const kind of ["ay", "ym"]) {
      const halved = kind === "ym" && this.chip.pin26Low;
      select.append(element("option", { value: kind }, halved ? "YM2149, pin 26 low" : CHIP_NAMES[kind]));
    }
    select.value = this.chip.kind;
    select.addEventListener("change", () => this.change(() => (this.chip = { ...this.chip, kind: select.value })));
    const box = element("span", { class: "setting" });
    box.append(element("label", { for: select.id }, "Chip "), select);
    return box;
  }

  // Which chip plays, and why.
  describeChip() {
    if (this.playsSnLog()) {
      this.chipNote.textContent = `Plays ${SN_LOG_NAME}.`;
      this.element.dataset.chip = "sn76489";
      return;
    }
    const named = this.song.chip;
    let source = "the file's header names none";
    if (!named) source = "a PSG file names no chip";
    else if (named.origin === "ssg") source = `the ${this.song.ssgChip}'s SSG is of the YM2149's kind`;
    else if (named.origin === "sn76489") source = "the SN76489's voices are mapped onto its levels";
    else if (named.origin === "header") {
      source = `the file names the ${CHIP_NAMES[named.kind]}${named.kind === "ym" && named.pin26Low ? " with pin 26 low" : ""}`;
    }
    const halved = this.chip.kind === "ym" && this.chip.pin26Low ? ", its clock halved by pin 26" : "";
    this.chipNote.textContent = `Plays as the ${CHIP_NAMES[this.chip.kind]}${halved} (${source}).`;
    this.element.dataset.chip = this.chip.kind;
  }

  rateChoice() {
    const select = element("select", { id: `${this.id}-rate` });
    const estimate = this.song.estimate;
    const rateName = this.song.rateName ?? "estimate";
    if (usableRate(estimate)) select.append(element("option", { value: estimate }, `${rateName} ${estimate.toFixed(3)} Hz`));
    for (const hz of [50, 60]) if (hz !== estimate) select.append(element("option", { value: hz }, `${hz} Hz`));
    select.value = String(this.rate);
    select.addEventListener("change", () => this.change(() => (this.rate = Number(select.value))));
    const label = element("label", { for: select.id }, "Frame rate ");
    const box = element("span", { class: "setting" });
    box.append(label, select);
    return box;
  }

  // The PSG files or the log they were made from, at the same moment.
  sourceChoice() {
    const select = element("select", { id: `${this.id}-source`, class: "source" });
    select.append(element("option", { value: "psg" }, "the PSG files"), this.logOption());
    select.addEventListener("change", () => this.change(() => {
      this.source = select.value;
      this.describeClock();
      this.describeChip();
    }, false));
    const box = element("span", { class: "setting" });
    box.append(element("label", { for: select.id }, "Listen to "), select);
    return box;
  }

  // An SN76489's log plays through our SN76489, and says so.
  logOption() {
    const text = this.song.logSn76489 ? `the log, as logged: ${SN_LOG_NAME}` : "the log, as logged";
    return element("option", { value: "log" }, text);
  }

  playsSnLog() {
    return this.source === "log" && Boolean(this.song.logSn76489);
  }

  repeatBox() {
    const box = element("input", { type: "checkbox", id: `${this.id}-repeat` });
    box.checked = this.repeat;
    box.disabled = this.loopFrame < 0;
    box.addEventListener("change", () => this.change(() => (this.repeat = box.checked)));
    const text = this.loopFrame < 0 ? "Repeat from the loop (no loop mark)" : "Repeat from the loop";
    const span = element("span", { class: "setting checkbox" });
    span.append(box, element("label", { for: box.id }, text));
    return span;
  }

  muteBoxes() {
    const line = element("div", { class: "player-line mutes" });
    this.song.chips.forEach((_, chip) => {
      const group = element("fieldset");
      group.append(element("legend", {}, this.song.chips.length > 1 ? `Mute chip ${chip + 1}` : "Mute"));
      ROLL_CHANNELS.forEach((name, channel) => {
        const box = element("input", { type: "checkbox", id: `${this.id}-mute-${chip * 3 + channel}` });
        box.addEventListener("change", () => this.change(() => (this.muted[chip * 3 + channel] = box.checked), false));
        const label = element("label", { for: box.id });
        label.append(swatch(channel), name);
        group.append(box, label);
      });
      line.append(group);
    });
    return line;
  }

  settings(sampleRate) {
    const muted = this.muted.reduce((mask, on, i) => mask | (on ? 1 << i : 0), 0);
    // A conversion's loop frame stands; a PSG file opened alone keeps its mark (-2).
    const loopFrame = this.song.loopFrame ?? -2;
    return { clock: this.clock, rate: this.rate, sampleRate, repeat: this.repeat, muted, chip: this.chip, loopFrame };
  }

  rollSettings() {
    return { clock: this.clock, rate: this.rate, chip: this.chip };
  }

  play() {
    if (playback.player) playback.player.pause();
    if (!this.frameCount) return;
    const context = audioContext();
    if (this.position >= this.frameCount) this.position = 0;
    Object.assign(playback, { player: this, chunks: [], end: 0, asked: true, ended: false });
    playback.session++;
    this.setState("starting");
    const settings = this.settings(context.sampleRate);
    // The log's periods were written for its own clock.
    if (this.source === "log") settings.clock = this.playedLogClock();
    playbackWorker().postMessage({ type: "play", session: playback.session, chips: this.song.chips,
      source: this.source, log: this.source === "log" ? this.song.log : null, ssg: Boolean(this.song.logSsg),
      sn76489: Boolean(this.song.logSn76489),
      settings, frame: Math.floor(this.position),
      chunkFrames: Math.round(context.sampleRate * CHUNK_SECONDS) });
    if (!playback.animating) requestAnimationFrame(animatePosition);
    playback.animating = true;
  }

  // The first chunk is queued: sound in START_DELAY.
  started() {
    this.setState("playing");
  }

  pause() {
    if (playback.player !== this) return;
    this.position = this.currentFrame();
    stopChunks();
    this.setState("paused");
    this.showPosition(this.position);
  }

  reachEnd() {
    stopChunks();
    this.position = 0;
    this.setState("paused");
    this.showPosition(0);
  }

  setState(state) {
    this.state = state;
    this.element.dataset.state = state;
    this.playButton.textContent = state === "paused" ? "Play" : "Pause";
  }

  // A setting changed: played again from the same frame if playing.
  change(apply, redraw = true) {
    const playing = this.state !== "paused";
    if (playing) this.pause();
    apply();
    if (redraw) this.showSettings();
    else this.showPosition(this.position);
    if (playing) this.play();
  }

  seekTo(frame) {
    this.dragging = false;
    this.change(() => (this.position = frame), false);
  }

  drag() {
    this.dragging = true;
    this.showPosition(Number(this.slider.value), true);
  }

  // The frame sounding now, fractional: the music time of the chunk the
  // audio clock is in, plus the time since its start, past the end
  // taken round the loop.
  currentFrame() {
    const { chunks, context } = playback;
    if (playback.player !== this || !chunks.length) return this.position;
    const now = context.currentTime;
    const chunk = chunks.find((c) => now < c.start + c.duration) ?? chunks[chunks.length - 1];
    const frame = (chunk.seconds + Math.min(Math.max(now - chunk.start, 0), chunk.duration)) * this.rate;
    if (frame < this.frameCount) return frame;
    // The log plays once, and may last a little longer than the PSG files.
    if (this.source === "log") return this.frameCount;
    if (!this.repeat || this.loopFrame < 0) return this.frameCount;
    return this.loopFrame + ((frame - this.frameCount) % (this.frameCount - this.loopFrame));
  }

  showSettings() {
    this.describeClock();
    this.describeChip();
    for (const roll of this.rolls) roll.show(this.rate, this.repeat ? this.loopFrame : -1);
    this.showPosition(this.position);
  }

  showPosition(frame, dragged = false) {
    const text = `${formatTime(frame / this.rate)} of ${formatTime(this.frameCount / this.rate)}`;
    if (!this.dragging || dragged) this.slider.value = String(Math.floor(frame));
    if (this.time.textContent !== text.replace(" of ", " / ")) {
      this.time.textContent = text.replace(" of ", " / ");
      this.slider.setAttribute("aria-valuetext", text);
    }
    for (const roll of this.rolls) roll.showPosition(frame);
  }

  async saveWav() {
    if (this.saving) return;
    this.saving = true;
    this.saveButton.setAttribute("aria-disabled", "true");
    this.wavNote.textContent = "Rendering the WAV file…";
    const result = await this.ask({ type: "wav", chips: this.song.chips, settings: this.settings(FACTS.wavRate) });
    this.saving = false;
    this.saveButton.removeAttribute("aria-disabled");
    if (result.failure) {
      this.wavNote.textContent = `The WAV file could not be made: ${result.failure}`;
      return;
    }
    const seconds = wavDataSize(result.bytes) / 4 / FACTS.wavRate;
    // The Blob is the one copy kept; its URL is let go once the download has begun.
    const url = URL.createObjectURL(new Blob([result.bytes], { type: "audio/wav" }));
    element("a", { href: url, download: this.song.wavName }).click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    const speed = (seconds * 1000) / Math.max(result.milliseconds, 1);
    this.wavNote.textContent = `${this.song.wavName}: ${formatTime(seconds)} of sound, ` +
      `rendered in ${result.milliseconds.toFixed(0)} ms (${speed.toFixed(0)} times real time).`;
    this.element.dataset.renderSpeed = String(speed);
  }
}
