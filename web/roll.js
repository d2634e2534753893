// The music drawn: a piano roll of one chip's three channels over the whole
// song, from the registers after each frame (16 bytes a frame, R0-R13 first).
// Pitch runs up on a log-frequency axis from C1 to C8, time across; a note's
// brightness is its level, a note whose level follows the envelope is hatched,
// and two lanes below mark where each channel plays noise and where it uses
// the envelope. The notes are drawn pixel by pixel into one bitmap, so that a
// song of a million frames costs no more to draw than one that fits the width.
"use strict";

const ROLL_LOWEST_NOTE = 24;  // MIDI C1
const ROLL_NOTES = 84;        // seven octaves, to C8
const ROLL_CHANNELS = ["A", "B", "C"];
const NOTE_NAMES = ["C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"];
// In CSS pixels.
const ROLL_LAYOUT = { left: 40, right: 8, top: 10, pitch: 168, gap: 6, lane: 9, bottom: 20 };
const ROLL_HEIGHT = ROLL_LAYOUT.top + ROLL_LAYOUT.pitch + 2 * (ROLL_LAYOUT.gap + ROLL_LAYOUT.lane) + ROLL_LAYOUT.bottom;
// What a channel does in a frame, one byte: the level in bits 0-3, then these.
const TONE_HEARD = 16, NOISE_HEARD = 32, ENVELOPE_USED = 64;

function noteName(note) {
  const rounded = Math.round(note);
  return `${NOTE_NAMES[((rounded % 12) + 12) % 12]}${Math.floor(rounded / 12) - 1}`;
}

function formatTime(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// Each channel's note (MIDI, fractional) and what it sounds, frame by frame,
// from the tone period (f = clock / (16 period), period 0 as 1), the mixer R7
// (active low: bits 0-2 tone, 3-5 noise) and the amplitude R8-R10. One
// logarithm per period (4096 of them), not per frame: songs run to hundreds
// of thousands of frames.
function channelsOf(registers, clock) {
  const frames = registers.length / 16;
  const notes = new Float32Array(frames * 3);
  const flags = new Uint8Array(frames * 3);
  const noteOfPeriod = new Float32Array(4096).map((_, period) => 69 + 12 * Math.log2(clock / (16 * (period || 1)) / 440));
  for (let frame = 0; frame < frames; frame++) {
    const at = frame * 16;
    const mixer = registers[at + 7];
    for (let channel = 0; channel < 3; channel++) {
      const amplitude = registers[at + 8 + channel];
      const heard = (amplitude & 31) !== 0;  // a level, or the envelope's
      notes[frame * 3 + channel] = noteOfPeriod[registers[at + 2 * channel] | (registers[at + 2 * channel + 1] & 15) << 8];
      flags[frame * 3 + channel] = (amplitude & 15) | (amplitude & 16 ? ENVELOPE_USED : 0) |
        (heard && !(mixer >> channel & 1) ? TONE_HEARD : 0) | (heard && !(mixer >> (channel + 3) & 1) ? NOISE_HEARD : 0);
    }
  }
  return { frames, notes, flags };
}

// "A: C3 to G5", "B: no tone", and where noise and the envelope are used.
function describeChannels({ frames, notes, flags }) {
  const parts = [];
  const users = { noise: [], envelope: [] };
  for (let channel = 0; channel < 3; channel++) {
    let low = Infinity, high = -Infinity, used = 0;
    for (let at = channel; at < frames * 3; at += 3) {
      used |= flags[at];
      if (!(flags[at] & TONE_HEARD)) continue;
      if (notes[at] < low) low = notes[at];
      if (notes[at] > high) high = notes[at];
    }
    const range = low > high ? "no tone" : noteName(low) === noteName(high) ? noteName(low) : `${noteName(low)} to ${noteName(high)}`;
    parts.push(`${ROLL_CHANNELS[channel]}: ${range}`);
    if (used & NOISE_HEARD) users.noise.push(ROLL_CHANNELS[channel]);
    if (used & ENVELOPE_USED) users.envelope.push(ROLL_CHANNELS[channel]);
  }
  if (users.noise.length) parts.push(`noise on ${users.noise.join(", ")}`);
  if (users.envelope.length) parts.push(`envelope on ${users.envelope.join(", ")}`);
  return parts.join("; ");
}

class PianoRoll {
  // title: "Chip 1", say; onSeek(frame) when the roll is clicked.
  constructor(registers, clock, title, onSeek) {
    this.channels = channelsOf(registers, clock);
    this.title = title;
    this.rate = 50;
    this.loopFrame = -1;
    this.canvas = element("canvas", { role: "img", class: "roll-canvas" });
    this.canvas.style.height = `${ROLL_HEIGHT}px`;
    this.cursor = element("div", { class: "roll-cursor", "aria-hidden": "true" });
    this.cursor.style.top = `${ROLL_LAYOUT.top}px`;
    this.cursor.style.height = `${ROLL_LAYOUT.pitch + 2 * (ROLL_LAYOUT.gap + ROLL_LAYOUT.lane)}px`;
    this.caption = element("figcaption");
    this.element = element("figure", { class: "roll" });
    const frame = element("div", { class: "roll-frame" });
    frame.append(this.canvas, this.cursor);
    this.element.append(frame, this.caption);
    this.summary = describeChannels(this.channels);
    this.canvas.addEventListener("click", (event) => onSeek(this.frameAt(event.offsetX)));
    PianoRoll.watch(this);
  }

  // Redrawn when their width or the colour scheme changes.
  static watch(roll) {
    if (!PianoRoll.resizes) {
      PianoRoll.resizes = new ResizeObserver((entries) => entries.forEach((entry) => entry.target.roll?.draw()));
      matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () =>
        document.querySelectorAll(".roll-canvas").forEach((canvas) => canvas.roll?.draw(true)));
    }
    roll.canvas.roll = roll;
    PianoRoll.resizes.observe(roll.canvas);
  }

  show(rate, loopFrame) {
    this.rate = rate;
    this.loopFrame = loopFrame;
    const loop = loopFrame >= 0 && loopFrame < this.channels.frames ? `; loop at ${formatTime(loopFrame / rate)}` : "";
    const text = `${this.title}: ${this.summary}${loop}; ${formatTime(this.channels.frames / rate)} long.`;
    this.canvas.setAttribute("aria-label", `Piano roll of ${text}`);
    this.caption.textContent = `Notes of ${text}`;
    this.draw();
  }

  plotWidth() {
    return Math.max(1, this.canvas.clientWidth - ROLL_LAYOUT.left - ROLL_LAYOUT.right);
  }

  frameAt(x) {
    const share = Math.min(1, Math.max(0, (x - ROLL_LAYOUT.left) / this.plotWidth()));
    return Math.min(this.channels.frames - 1, Math.max(0, Math.floor(share * this.channels.frames)));
  }

  // The cursor at this frame (fractional), in a share of the width, so that
  // it keeps its place when the roll is resized.
  showPosition(frame) {
    const share = this.channels.frames ? Math.min(1, frame / this.channels.frames) : 0;
    const { left, right } = ROLL_LAYOUT;
    this.cursor.style.left = `calc(${left}px + ${share.toFixed(5)} * (100% - ${left + right}px))`;
  }

  draw(colorsChanged = false) {
    const width = this.canvas.clientWidth;
    if (!width) return;
    const scale = window.devicePixelRatio || 1;
    this.canvas.width = Math.round(width * scale);
    this.canvas.height = Math.round(ROLL_HEIGHT * scale);
    const colors = rollColors(this.canvas);
    const plotWidth = Math.round(this.plotWidth() * scale);
    if (colorsChanged || !this.notes || this.notes.width !== plotWidth) {
      this.notes = drawNotes(this.channels, plotWidth, Math.round(ROLL_LAYOUT.pitch * scale), colors.channels);
    }
    const context = this.canvas.getContext("2d");
    context.setTransform(scale, 0, 0, scale, 0, 0);
    drawAxes(context, this.plotWidth(), colors);
    context.drawImage(this.notes, ROLL_LAYOUT.left, ROLL_LAYOUT.top, this.plotWidth(), ROLL_LAYOUT.pitch);
    drawLanes(context, this.channels, this.plotWidth(), colors.channels);
    drawLabels(context, this.channels.frames, this.rate, this.loopFrame, this.plotWidth(), colors);
  }
}

function rollColors(canvas) {
  const style = getComputedStyle(canvas);
  const value = (name) => style.getPropertyValue(name).trim();
  const rgb = (name) => value(name).match(/[0-9a-f]{2}/gi).map((hex) => parseInt(hex, 16));
  return { text: value("--text"), muted: value("--muted"), grid: value("--border"), loop: value("--estimate"),
    channels: ["--channel-a", "--channel-b", "--channel-c"].map(rgb) };
}

// Every frame's notes into per-channel coverage (the loudest level that
// touches each pixel), then the three channels laid over each other.
function drawNotes({ frames, notes, flags }, width, height, channelColors) {
  const band = Math.max(2, Math.round(height / ROLL_NOTES));
  const cover = ROLL_CHANNELS.map(() => new Uint8Array(width * height));
  for (let frame = 0; frame < frames; frame++) {
    const x0 = Math.floor((frame * width) / frames);
    const x1 = Math.max(x0 + 1, Math.floor(((frame + 1) * width) / frames));
    for (let channel = 0; channel < 3; channel++) {
      const flag = flags[frame * 3 + channel];
      if (!(flag & TONE_HEARD)) continue;
      const y = Math.round(height * (1 - (notes[frame * 3 + channel] - ROLL_LOWEST_NOTE) / ROLL_NOTES) - band / 2);
      if (y < 0 || y + band > height) continue;
      // 1-15 the level, 16 the envelope's: drawn hatched.
      const value = flag & ENVELOPE_USED ? 16 : flag & 15;
      const coverage = cover[channel];
      for (let row = y; row < y + band; row++) {
        for (let x = x0; x < x1; x++) coverage[row * width + x] = Math.max(coverage[row * width + x], value);
      }
    }
  }
  return composeNotes(cover, width, height, channelColors);
}

function composeNotes(cover, width, height, channelColors) {
  const canvas = element("canvas", { width, height });
  const image = canvas.getContext("2d").createImageData(width, height);
  const pixels = image.data;
  for (let i = 0; i < width * height; i++) {
    let red = 0, green = 0, blue = 0, alpha = 0;
    for (let channel = 0; channel < 3; channel++) {
      const value = cover[channel][i];
      if (!value) continue;
      const hatched = value === 16 && ((i % width) + Math.floor(i / width)) % 4 >= 2;
      const share = hatched ? 0 : value === 16 ? 1 : 0.25 + (0.75 * value) / 15;
      const [r, g, b] = channelColors[channel];
      red = r * share + red * (1 - share);
      green = g * share + green * (1 - share);
      blue = b * share + blue * (1 - share);
      alpha = share + alpha * (1 - share);
    }
    if (!alpha) continue;
    pixels[i * 4] = red / alpha;
    pixels[i * 4 + 1] = green / alpha;
    pixels[i * 4 + 2] = blue / alpha;
    pixels[i * 4 + 3] = alpha * 255;
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
  return canvas;
}

function drawAxes(context, width, colors) {
  const { left, top, pitch } = ROLL_LAYOUT;
  context.font = "11px system-ui, sans-serif";
  context.textAlign = "right";
  context.textBaseline = "middle";
  for (let octave = 0; octave <= 7; octave++) {
    const y = top + pitch * (1 - octave / 7);
    context.fillStyle = colors.grid;
    context.fillRect(left, Math.round(y), width, 1);
    context.fillStyle = colors.muted;
    context.fillText(`C${octave + 1}`, left - 4, y);
  }
}

// Under the notes: a lane of where each channel plays noise, and one of where
// its level follows the envelope, A to C top to bottom, a pixel column marked
// when any of its frames does.
function drawLanes(context, { frames, flags }, width, channelColors) {
  const lanes = [NOISE_HEARD, ENVELOPE_USED];
  lanes.forEach((bit, lane) => {
    const y = ROLL_LAYOUT.top + ROLL_LAYOUT.pitch + ROLL_LAYOUT.gap + lane * (ROLL_LAYOUT.gap + ROLL_LAYOUT.lane);
    for (let channel = 0; channel < 3; channel++) {
      const used = new Uint8Array(Math.ceil(width));
      for (let frame = 0; frame < frames; frame++) {
        if (flags[frame * 3 + channel] & bit) used[Math.floor((frame * width) / frames)] = 1;
      }
      context.fillStyle = `rgb(${channelColors[channel].join(",")})`;
      for (let x = 0; x < used.length; x++) {
        let end = x;
        while (used[end]) end++;
        if (end > x) context.fillRect(ROLL_LAYOUT.left + x, y + channel * 3, end - x, 3);
        x = end;
      }
    }
  });
}

// The lanes' names, the song's start and length under it, and the loop frame.
function drawLabels(context, frames, rate, loopFrame, width, colors) {
  const { left, top, pitch, gap, lane } = ROLL_LAYOUT;
  const bottom = top + pitch + 2 * (gap + lane);
  context.textBaseline = "middle";
  context.fillStyle = colors.muted;
  context.textAlign = "right";
  const laneY = top + pitch + gap + lane / 2;
  context.fillText("noise", left - 4, laneY);
  context.fillText("env.", left - 4, laneY + gap + lane);
  context.textBaseline = "top";
  context.textAlign = "left";
  context.fillText("0:00", left, bottom + 4);
  context.textAlign = "right";
  context.fillText(formatTime(frames / rate), left + width, bottom + 4);
  if (loopFrame < 0 || loopFrame >= frames) return;
  const x = Math.round(left + (loopFrame / frames) * width) + 0.5;
  context.strokeStyle = colors.loop;
  context.setLineDash([4, 3]);
  context.beginPath();
  context.moveTo(x, top);
  context.lineTo(x, bottom);
  context.stroke();
  context.setLineDash([]);
  context.fillStyle = colors.loop;
  const label = `loop ${formatTime(loopFrame / rate)}`;
  const rightOfLine = x + 4 + context.measureText(label).width <= left + width;
  context.textAlign = rightOfLine ? "left" : "right";
  context.fillText(label, rightOfLine ? x + 4 : x - 4, top + 2);
}
