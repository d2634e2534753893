// The music drawn: a piano roll of one chip's three channels over the whole
// song. Pitch runs up on a log-frequency axis from C1 to C8, time across; a
// note's brightness is its level, a note whose level follows the envelope is
// hatched, and two lanes below mark where each channel plays noise and where
// a sounding envelope. What is heard, and which pixel each frame's notes
// cover, the engine works out in the worker (player::summarize_roll) for the
// roll's size; the page only paints that picture, so that a song of millions
// of frames costs it no more than one that fits the width.
"use strict";

const ROLL_LOWEST_NOTE = 24;  // MIDI C1
const ROLL_NOTES = 84;        // seven octaves, to C8
const ROLL_CHANNELS = ["A", "B", "C"];
const NOTE_NAMES = ["C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"];
// In CSS pixels.
const ROLL_LAYOUT = { left: 40, right: 8, top: 10, pitch: 168, gap: 6, lane: 9, bottom: 20 };
const ROLL_HEIGHT = ROLL_LAYOUT.top + ROLL_LAYOUT.pitch + 2 * (ROLL_LAYOUT.gap + ROLL_LAYOUT.lane) + ROLL_LAYOUT.bottom;
function noteName(note) {
  const rounded = Math.round(note);
  return `${NOTE_NAMES[((rounded % 12) + 12) % 12]}${Math.floor(rounded / 12) - 1}`;
}

function formatTime(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// "A: C3 to G5", "B: no tone", and where noise and the envelope sound.
function describeChannels({ lowest, highest, noise, envelope }) {
  const parts = [];
  const users = { noise: [], envelope: [] };
  for (let channel = 0; channel < 3; channel++) {
    const low = lowest[channel], high = highest[channel];
    const range = low > high ? "no tone" : noteName(low) === noteName(high) ? noteName(low) : `${noteName(low)} to ${noteName(high)}`;
    parts.push(`${ROLL_CHANNELS[channel]}: ${range}`);
    if (noise & (1 << channel)) users.noise.push(ROLL_CHANNELS[channel]);
    if (envelope & (1 << channel)) users.envelope.push(ROLL_CHANNELS[channel]);
  }
  if (users.noise.length) parts.push(`noise on ${users.noise.join(", ")}`);
  if (users.envelope.length) parts.push(`envelope on ${users.envelope.join(", ")}`);
  return parts.join("; ");
}

class PianoRoll {
  // facts: the engine's { frames, loopFrame, lowest, highest, noise,
  // envelope }; title: "Chip 1", say; onSeek(frame) when the roll is clicked;
  // paint({ width, height }) answers with { facts, cover, lanes } for the
  // picture of that size in device pixels, from the player's settings.
  constructor(facts, title, onSeek, paint) {
    this.facts = facts;
    this.frames = facts.frames;
    this.paint = paint;
    this.title = title;
    this.rate = 50;
    this.loopFrame = -1;
    this.settingsCount = 0;
    this.wanted = null;
    this.picture = null;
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

  // The settings changed (the frame rate, the loop, the chip): a new picture,
  // the old one shown until it comes.
  show(rate, loopFrame) {
    this.rate = rate;
    this.loopFrame = loopFrame;
    this.settingsCount++;
    this.describe();
    this.draw();
  }

  describe() {
    const { rate, loopFrame, frames } = this;
    const loop = loopFrame >= 0 && loopFrame < frames ? `; loop at ${formatTime(loopFrame / rate)}` : "";
    const text = `${this.title}: ${describeChannels(this.facts)}${loop}; ${formatTime(frames / rate)} long.`;
    this.canvas.setAttribute("aria-label", `Piano roll of ${text}`);
    this.caption.textContent = `Notes of ${text}`;
  }

  plotWidth() {
    return Math.max(1, this.canvas.clientWidth - ROLL_LAYOUT.left - ROLL_LAYOUT.right);
  }

  frameAt(x) {
    const share = Math.min(1, Math.max(0, (x - ROLL_LAYOUT.left) / this.plotWidth()));
    return Math.min(this.frames - 1, Math.max(0, Math.floor(share * this.frames)));
  }

  // The cursor at this frame (fractional), in a share of the width, so that
  // it keeps its place when the roll is resized.
  showPosition(frame) {
    const share = this.frames ? Math.min(1, frame / this.frames) : 0;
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
    const size = { width: Math.round(this.plotWidth() * scale), height: Math.round(ROLL_LAYOUT.pitch * scale) };
    const { picture } = this;
    const current = picture && picture.width === size.width && picture.height === size.height &&
      picture.settings === this.settingsCount;
    if (!current) this.request(size);
    if (picture && (colorsChanged || !picture.notes)) picture.notes = composeNotes(picture, colors.channels);
    const context = this.canvas.getContext("2d");
    context.setTransform(scale, 0, 0, scale, 0, 0);
    drawAxes(context, this.plotWidth(), colors);
    if (picture?.notes) {
      context.drawImage(picture.notes, ROLL_LAYOUT.left, ROLL_LAYOUT.top, this.plotWidth(), ROLL_LAYOUT.pitch);
      drawLanes(context, picture, this.plotWidth(), colors.channels);
    }
    drawLabels(context, this.frames, this.rate, this.loopFrame, this.plotWidth(), colors);
  }

  // The picture of this size from the worker, unless it is on its way; an
  // answer for a size or settings since replaced is dropped.
  request(size) {
    const settings = this.settingsCount;
    const wanted = `${size.width}x${size.height}@${settings}`;
    if (this.wanted === wanted) return;
    this.wanted = wanted;
    this.paint(size).then((answer) => {
      if (this.wanted !== wanted || answer.failure) return;
      this.wanted = null;
      this.facts = answer.facts;
      this.picture = { ...size, settings, cover: answer.cover, lanes: answer.lanes };
      this.describe();
      this.draw();
    });
  }
}

function rollColors(canvas) {
  const style = getComputedStyle(canvas);
  const value = (name) => style.getPropertyValue(name).trim();
  const rgb = (name) => value(name).match(/[0-9a-f]{2}/gi).map((hex) => parseInt(hex, 16));
  return { text: value("--text"), muted: value("--muted"), grid: value("--border"), loop: value("--estimate"),
    channels: ["--channel-a", "--channel-b", "--channel-c"].map(rgb) };
}

// The engine's coverage (the loudest level on each pixel, per channel, 16
// for the envelope's) with the three channels laid over each other.
function composeNotes({ width, height, cover }, channelColors) {
  const canvas = element("canvas", { width, height });
  const image = canvas.getContext("2d").createImageData(width, height);
  const pixels = image.data;
  const plane = width * height;
  for (let i = 0; i < plane; i++) {
    let red = 0, green = 0, blue = 0, alpha = 0;
    for (let channel = 0; channel < 3; channel++) {
      const value = cover[channel * plane + i];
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
// its level follows a sounding envelope, A to C top to bottom, from the
// engine's lanes (a byte per channel and device pixel column: 1 noise, 2
// envelope), drawn in CSS pixels of `width`.
function drawLanes(context, { width: columns, lanes }, width, channelColors) {
  [1, 2].forEach((bit, lane) => {
    const y = ROLL_LAYOUT.top + ROLL_LAYOUT.pitch + ROLL_LAYOUT.gap + lane * (ROLL_LAYOUT.gap + ROLL_LAYOUT.lane);
    for (let channel = 0; channel < 3; channel++) {
      context.fillStyle = `rgb(${channelColors[channel].join(",")})`;
      const row = lanes.subarray(channel * columns, (channel + 1) * columns);
      for (let x = 0; x < columns; x++) {
        if (!(row[x] & bit)) continue;
        let end = x;
        while (end < columns && row[end] & bit) end++;
        context.fillRect(ROLL_LAYOUT.left + (x * width) / columns, y + channel * 3, ((end - x) * width) / columns, 3);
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
