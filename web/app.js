// The page: takes VGM and VGZ files from the chooser or from a drop anywhere
// on the page, has the worker convert them one after the other, and shows
// each file's report, its PSG files as downloads, the picture of its waits,
// the timing of both slicing modes with a picture of where the writes
// landed, and a player with the music drawn (player.js, roll.js). The mode
// and the frame rate are settings of each file, as --keep-time and --rate
// are on the command line, and so are the machine the music is for (--clock)
// and, in a file that holds one, the SSG of an OPN chip (--ssg): changing one
// converts the file again. A PSG file
// is opened in a player as it is.
"use strict";

const SAMPLE_RATE = 44100;
const REFERENCE_PERIODS = [
  { samples: 735, label: "60 Hz" },
  { samples: 882, label: "50 Hz" },
];
const SVG = "http://www.w3.org/2000/svg";
const MODE_NAMES = ["default slicing", "keeping the log's time"];
// What --clock takes: a whole number of Hz that fits a VGM clock field.
const HIGHEST_CLOCK = 1073741823;
const MACHINES = [
  { clock: 1773400, name: "ZX Spectrum 128, 1,773,400 Hz" },
  { clock: 1789772, name: "MSX, 1,789,772 Hz" },
  { clock: 1000000, name: "Amstrad CPC, 1,000,000 Hz" },
  { clock: 2000000, name: "Atari ST, 2,000,000 Hz" },
];

const chooser = document.getElementById("files");
const statusLine = document.getElementById("status");
const results = document.getElementById("results");

const engineUrl = URL.createObjectURL(new Blob([self.TICKDUMP_ENGINE], { type: "text/javascript" }));
const pending = new Map();
let worker = startWorker();
playbackWorker();  // started now, so that it is ready by the first Play
const queue = [];
let converting = null;
let nextId = 1;
let converted = 0;
let failed = 0;
let opened = 0;

function startWorker() {
  const started = new Worker(engineUrl);
  started.onmessage = (event) => {
    const settle = pending.get(event.data.id);
    pending.delete(event.data.id);
    settle(event.data);
  };
  started.onerror = (event) => {
    event.preventDefault();  // told on the page instead
    workerFailed(event.message || "the worker stopped");
  };
  started.onmessageerror = () => workerFailed("its answer could not be read");
  return started;
}

// A worker that failed may be gone for good: the jobs it held fail with the
// reason, and a fresh one takes the next.
function workerFailed(reason) {
  worker.terminate();
  worker = startWorker();
  const settles = [...pending.values()];
  pending.clear();
  for (const settle of settles) settle({ failure: reason });
}

function element(tag, attributes = {}, text = "") {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text) node.textContent = text;
  return node;
}

function showStatus() {
  if (converting) {
    const waiting = queue.length ? `, ${queue.length} waiting` : "";
    statusLine.textContent = `Converting ${converting}${waiting}…`;
  } else if (converted || failed || opened) {
    const counts = [`${converted} ${converted === 1 ? "file" : "files"} converted`];
    if (failed) counts.push(`${failed} failed`);
    if (opened) counts.push(`${opened} PSG ${opened === 1 ? "file" : "files"} opened`);
    statusLine.textContent = `${counts.join(", ")}. Choose or drop more.`;
  }
  document.body.classList.toggle("busy", Boolean(converting));
}

function addFiles(files) {
  for (const file of files) {
    const section = element("section", { class: "result waiting", "aria-busy": "true" });
    section.append(element("h2", {}, file.name), element("p", { class: "state" }, "Waiting"));
    results.prepend(section);
    queue.push({ file, section });
  }
  showStatus();
  convertNext();
}

// A job for the worker ("convert", "open", "rate", "roll" or "wav"), answered
// by its id, in turn.
function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((settle) => {
    pending.set(id, settle);
    worker.postMessage({ id, ...message }, transfer);
  });
}

async function convertNext() {
  if (converting || !queue.length) return;
  const { file, section } = queue.shift();
  converting = file.name;
  section.querySelector(".state").textContent = "Converting";
  showStatus();
  // The worker reads the file itself; the converter tells gzip from its first
  // bytes, whatever its name.
  const psg = /\.psg$/i.test(file.name);
  const settings = { keepTime: false, rate: 0, ssg: false, clock: 0 };
  const result = await ask(psg ? { type: "open", file } : { type: "convert", file, settings });
  if (result.failure) {
    showFailure(section, `the ${psg ? "player" : "converter"} stopped: ${result.failure}`);
    failed++;
  } else if (psg) {
    showSong(section, file, result);
    opened++;
  } else {
    showResult(section, file, result, settings);
    if (result.status === 0) converted++;
    else failed++;
  }
  converting = null;
  showStatus();
  convertNext();
}

// The file is read again by the worker, so that it can be converted again
// without the page holding its bytes.
function convertWith(input, settings) {
  return ask({ type: "convert", file: input.file, settings: { ...settings } });
}

function finish(section, state) {
  section.classList.remove("waiting");
  section.removeAttribute("aria-busy");
  section.querySelector(".state").remove();
  section.dataset.state = state;
}

function showFailure(section, message) {
  finish(section, "failed");
  section.append(element("p", { class: "failure" }, message));
}

function showResult(section, file, result, settings) {
  finish(section, result.status === 0 ? "converted" : "rejected");
  // A gzip .vgz is named as the .vgm it holds; a file that failed to load has no name for outputs.
  if (result.namedFrom && result.namedFrom !== file.name) {
    section.querySelector("h2").textContent = `${file.name} (converted as ${result.namedFrom})`;
  }
  const input = { file, name: result.namedFrom || file.name };
  const conversion = element("div", { class: "conversion" });
  if (result.status === 0) section.append(conversionSettings(section, file, input, settings, result));
  section.append(conversion);
  showConversion(section, conversion, file, input, result, settings);
}

// The report, the downloads, the figures and the player of one conversion;
// the downloads of the conversion before are let go.
function showConversion(section, conversion, file, input, result, settings) {
  section.player?.pause();
  for (const url of section.downloadUrls ?? []) URL.revokeObjectURL(url);
  section.downloadUrls = [];
  conversion.replaceChildren();
  conversion.append(element("pre", { class: "report", "aria-label": `Report for ${file.name}` },
    result.report.map((line) => line + "\n").join("")));
  if (result.outputs.length) {
    const list = element("ul", { class: "downloads" });
    for (const output of result.outputs) {
      const url = URL.createObjectURL(new Blob([output.bytes], { type: "application/octet-stream" }));
      section.downloadUrls.push(url);
      const link = element("a", { href: url, download: output.name }, output.name);
      const item = element("li");
      item.append(link, ` (${output.bytes.length.toLocaleString("en")} bytes)`);
      list.append(item);
    }
    conversion.append(list);
  } else {
    conversion.append(element("p", { class: "failure" }, "No PSG file: see the report."));
  }
  if (result.status === 0) {
    conversion.append(timingTable(result, settings));
    const figures = element("div", { class: "figures" });
    figures.append(plotWaits(result.histogram, result.estimate, file.name));
    figures.append(plotLandings(result, settings, file.name));
    if (result.outputs.length) {
      const song = songOf(file.name, input.name, result, "The file gives a chip clock of 0 Hz");
      song.loopFrame = result.loopFrame;
      song.rateName = settings.rate ? "as converted" : "estimate";
      const ownClock = ownClockOrigin(result, settings);
      if (settings.clock || settings.ssg) song.clockOrigin = settings.clock ? "as converted" : ownClock;
      // The log plays the writes converted, at the clock they were written for.
      song.log = result.log;
      song.logSsg = settings.ssg;
      song.logClock = result.logClock;
      song.logClockOrigin = ownClock;
      song.ssgChip = result.ssgChip;
      const player = new Player(song, ask);
      section.player = player;
      conversion.append(player.element);
      figures.append(player.rollsElement);
    }
    conversion.append(figures, element("p", { class: "timing" }, `Converted in ${result.milliseconds.toFixed(0)} ms.`));
  }
}

// The mode and the frame rate: a change converts the file again.
function conversionSettings(section, file, input, settings, result) {
  const id = `settings${++settingsCount}`;
  const box = element("fieldset", { class: "conversion-settings" });
  box.append(element("legend", {}, "Convert with"));
  const modes = element("span", { class: "setting" });
  MODE_NAMES.forEach((name, mode) => {
    const radio = element("input", { type: "radio", name: `${id}-mode`, id: `${id}-mode-${mode}`, value: String(mode) });
    radio.checked = settings.keepTime === (mode === 1);
    radio.addEventListener("change", () => update({ keepTime: mode === 1 }));
    const label = element("label", { for: radio.id }, mode === 0 ? "Default slicing" : "Keep the log's time");
    modes.append(radio, label);
  });
  const estimate = SAMPLE_RATE / result.estimate;
  const select = element("select", { id: `${id}-rate` });
  const estimateText = Number.isFinite(estimate) ? `the estimate, ${estimate.toFixed(3)} Hz` : "the estimate (none)";
  select.append(element("option", { value: "0" }, estimateText), element("option", { value: "50" }, "50 Hz"),
    element("option", { value: "60" }, "60 Hz"), element("option", { value: "typed" }, "another rate…"));
  const typed = element("input", { type: "text", id: `${id}-typed`, inputmode: "decimal", size: "8", hidden: "" });
  const typedLabel = element("label", { for: typed.id, class: "hidden-label" }, "Frame rate in Hz");
  const problem = element("span", { class: "rate-problem", role: "alert" });
  select.addEventListener("change", () => {
    typed.hidden = select.value !== "typed";
    if (select.value === "typed") typed.focus();
    else update({ rate: Number(select.value) });
  });
  // Checked by the engine, by --rate's own rule.
  typed.addEventListener("change", async () => {
    const { rate } = await ask({ type: "rate", text: typed.value });
    problem.textContent = rate ? "" : "A rate is a decimal number of Hz from 0.001 to 44100, such as 50 or 48.828.";
    if (rate) update({ rate });
  });
  const rate = element("span", { class: "setting" });
  rate.append(element("label", { for: select.id }, "Frame rate"), select, typedLabel, typed, problem);
  const clock = clockSetting(id, result, settings, update);
  box.append(modes, rate, clock.setting);
  if (result.ssgChip) box.append(chipSetting(id, settings, result.ssgChip, update));

  async function update(change) {
    Object.assign(settings, change);
    section.setAttribute("aria-busy", "true");
    box.disabled = true;
    const converted = await convertWith(input, settings);
    box.disabled = false;
    section.removeAttribute("aria-busy");
    const conversion = section.querySelector(".conversion");
    if (converted.failure) {
      conversion.replaceChildren(element("p", { class: "failure" }, `the converter stopped: ${converted.failure}`));
    } else {
      showConversion(section, conversion, file, input, converted, settings);
      clock.showOwn(converted, settings);
    }
    section.dataset.conversions = String(Number(section.dataset.conversions || 1) + 1);
  }
  return box;
}
let settingsCount = 0;

// Whose clock the writes converted were made for: the file's AY-3-8910's, or
// the SSG's.
function ownClockOrigin(result, settings) {
  return settings.ssg && result.ssgChip ? `the clock of the ${result.ssgChip}'s SSG` : "from the file";
}

// The machine the PSG files are for, as --clock: the clock of the writes
// converted (the file's own, or its SSG's), a machine's, or one typed in.
// showOwn names the first after each conversion.
function clockSetting(id, result, settings, update) {
  const select = element("select", { id: `${id}-clock` });
  const own = element("option", { value: "0" });
  const showOwn = (converted, chosen) => {
    const whose = chosen.ssg && converted.ssgChip ? `the clock of the ${converted.ssgChip}'s SSG` : "the file's clock";
    own.textContent = converted.logClock ? `${whose}, ${converted.logClock.toLocaleString("en")} Hz` : `${whose}, none given`;
  };
  showOwn(result, settings);
  select.append(own);
  for (const { clock, name } of MACHINES) select.append(element("option", { value: String(clock) }, name));
  select.append(element("option", { value: "typed" }, "another clock…"));
  const typed = element("input", { type: "text", id: `${id}-typed-clock`, inputmode: "numeric", size: "10", hidden: "" });
  const typedLabel = element("label", { for: typed.id, class: "hidden-label" }, "Chip clock in Hz");
  const problem = element("span", { class: "clock-problem", role: "alert" });
  select.addEventListener("change", () => {
    typed.hidden = select.value !== "typed";
    problem.textContent = "";
    if (select.value === "typed") typed.focus();
    else update({ clock: Number(select.value) });
  });
  typed.addEventListener("change", () => {
    const clock = clockOf(typed.value);
    problem.textContent = clock ? "" : `A clock is a whole number of Hz from 1 to ${HIGHEST_CLOCK}, such as 1773400.`;
    if (clock) update({ clock });
  });
  const setting = element("span", { class: "setting" });
  setting.append(element("label", { for: select.id }, "Play on"), select, typedLabel, typed, problem);
  return { setting, showOwn };
}

// A typed clock as --clock reads it, or null.
function clockOf(text) {
  if (!/^\d+$/.test(text)) return null;
  const clock = Number(text);
  return clock >= 1 && clock <= HIGHEST_CLOCK ? clock : null;
}

// The chip converted, as --ssg: the AY-3-8910 writes or the OPN chip's SSG.
function chipSetting(id, settings, ssgChip, update) {
  const setting = element("span", { class: "setting" });
  [["AY-3-8910", false], [`the SSG of the ${ssgChip}`, true]].forEach(([name, ssg], i) => {
    const radio = element("input", { type: "radio", name: `${id}-chip`, id: `${id}-chip-${i}`, value: String(i) });
    radio.checked = settings.ssg === ssg;
    radio.addEventListener("change", () => update({ ssg }));
    setting.append(radio, element("label", { for: radio.id }, name));
  });
  return setting;
}

// Both modes side by side, per chip, in the command line's --timing words.
const TIMING_ROWS = ["when the writes play", "writes", "length"];
function timingTable(result, settings) {
  const rate = SAMPLE_RATE / result.framePeriod;
  const table = element("table", { class: "timing-figures" });
  const rateText = Number.isFinite(rate) ? `${rate.toFixed(3)} Hz` : "no frame rate";
  table.append(element("caption", {}, `Where the writes play against their time in the log, at ${rateText}. ` +
    "Early: a write plays before its time in the log; late: after it."));
  const head = element("tr");
  head.append(element("td"));
  MODE_NAMES.forEach((name, mode) => {
    const current = settings.keepTime === (mode === 1) ? " (these files)" : "";
    head.append(element("th", { scope: "col" }, name[0].toUpperCase() + name.slice(1) + current));
  });
  table.append(head);
  const chips = result.timing.modes[0].length;
  for (let chip = 0; chip < chips; chip++) {
    const parts = result.timing.modes.map((mode) => splitWords(mode[chip].words));
    TIMING_ROWS.forEach((row, i) => {
      const line = element("tr", { "data-chip": String(chip) });
      line.append(element("th", { scope: "row" }, chips > 1 ? `Chip ${chip + 1}: ${row}` : row[0].toUpperCase() + row.slice(1)));
      parts.forEach((words, mode) => line.append(element("td", { "data-mode": String(mode) }, words[i] ?? "")));
      table.append(line);
    });
  }
  const box = element("div", { class: "timing-box" });
  box.append(table);
  return box;
}

// "landing; writes; length", the third missing without a frame rate.
function splitWords(words) {
  return words.split("; ");
}

// What a player plays: the outputs of one conversion, or one PSG file.
function songOf(title, inputName, result, clockSource) {
  return {
    title,
    names: result.outputs.map((output) => output.name),
    chips: result.outputs.map((output) => output.bytes),
    rolls: result.outputs.map((output) => output.roll),
    clock: result.clock || 0,
    chip: result.chip,
    estimate: SAMPLE_RATE / result.framePeriod,
    wavName: inputName.replace(/\.[^.]*$/, "") + ".wav",
    clockSource,
  };
}

function showSong(section, file, result) {
  finish(section, "opened");
  const player = new Player(songOf(file.name, file.name, result, "A PSG file holds no chip clock"), ask);
  const figures = element("div", { class: "figures" });
  figures.append(player.rollsElement);
  section.append(element("p", {}, "A PSG file holds no frame rate: it plays at 50 Hz unless you choose 60."), player.element, figures);
}

function svg(tag, attributes = {}, text = "") {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text) node.textContent = text;
  return node;
}

// Interval in samples across, count up. Counts on a log scale when they
// differ by two orders of magnitude or more. Intervals far past the common
// ones are counted in the caption rather than squeezing the picture.
function plotWaits(histogram, framePeriod, fileName) {
  const figure = element("figure", { class: "plot" });
  const { intervals, counts } = histogram;
  const estimated = Number.isFinite(framePeriod) && framePeriod > 0;
  let largest = 1000;
  // Room for double frames, a common sight, beside the estimate.
  if (estimated) largest = Math.max(largest, framePeriod * 2.2);
  const shown = [];
  let beyond = 0;
  for (let i = 0; i < intervals.length; i++) {
    if (intervals[i] >= 0 && intervals[i] <= Math.max(largest, 0)) shown.push([intervals[i], counts[i]]);
    else beyond += counts[i];
  }
  let maxCount = 1;
  for (const [, count] of shown) maxCount = Math.max(maxCount, count);
  let minCount = maxCount;
  for (const [, count] of shown) minCount = Math.min(minCount, count);
  const logarithmic = maxCount / minCount >= 100;
  const width = 640, height = 260, left = 56, right = 16, top = 22, bottom = 44;
  const x = (samples) => left + (samples / largest) * (width - left - right);
  const y = (count) => {
    const share = logarithmic ? Math.log10(count) / Math.log10(maxCount || 10) : count / maxCount;
    return height - bottom - (Number.isFinite(share) ? share : 0) * (height - top - bottom);
  };
  const description = estimated
    ? `Waits between frames in ${fileName}: the estimate is ${framePeriod.toFixed(1)} samples (${(SAMPLE_RATE / framePeriod).toFixed(3)} Hz).`
    : `Waits between frames in ${fileName}: no interval is common enough for an estimate.`;
  const plot = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", "aria-label": description });
  plot.append(svg("line", { class: "axis", x1: left, y1: height - bottom, x2: width - right, y2: height - bottom }));
  plot.append(svg("line", { class: "axis", x1: left, y1: top, x2: left, y2: height - bottom }));
  for (let tick = 0; tick <= largest; tick += largest > 3000 ? 1000 : 200) {
    plot.append(svg("text", { class: "tick", x: x(tick), y: height - bottom + 16, "text-anchor": "middle" }, String(tick)));
  }
  plot.append(svg("text", { class: "axis-label", x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" },
    "interval between frames, in samples at 44100 Hz"));
  plot.append(svg("text", { class: "tick", x: left - 6, y: y(maxCount) + 4, "text-anchor": "end" }, maxCount.toLocaleString("en")));
  plot.append(svg("text", { class: "tick", x: left - 6, y: height - bottom, "text-anchor": "end" }, logarithmic ? "1" : "0"));
  plot.append(svg("text", { class: "axis-label", x: 14, y: (top + height - bottom) / 2, "text-anchor": "middle",
    transform: `rotate(-90 14 ${(top + height - bottom) / 2})` }, logarithmic ? "count (log scale)" : "count"));
  for (const { samples, label } of REFERENCE_PERIODS) {
    plot.append(svg("line", { class: "reference", x1: x(samples), y1: top, x2: x(samples), y2: height - bottom }));
    // Left of their lines: the estimate's label stands to the right of its own.
    plot.append(svg("text", { class: "reference-label", x: x(samples) - 3, y: top + 10, "text-anchor": "end" }, label));
  }
  // The estimate behind the bars, so that a bar at the estimate stays
  // visible, with a marker above the plot.
  if (estimated) {
    const at = x(framePeriod);
    plot.append(svg("line", { class: "estimate", "data-estimate": String(framePeriod), x1: at, y1: top, x2: at, y2: height - bottom }));
    plot.append(svg("path", { class: "estimate-marker", d: `M ${at - 6} ${top - 10} L ${at + 6} ${top - 10} L ${at} ${top} Z` }));
    plot.append(svg("text", { class: "estimate-label", x: at + 8, y: top + 24 }, `estimate ${framePeriod.toFixed(1)}`));
  }
  for (const [interval, count] of shown) {
    const bar = svg("line", { class: "bar", x1: x(interval), x2: x(interval), y1: height - bottom, y2: Math.min(y(count), height - bottom - 2) });
    bar.append(svg("title", {}, `${interval} samples: ${count.toLocaleString("en")} times`));
    plot.append(bar);
  }
  figure.append(plot);
  const caption = beyond ? ` ${beyond.toLocaleString("en")} longer ${beyond === 1 ? "interval is" : "intervals are"} not drawn.` : "";
  figure.append(element("figcaption", {}, description + caption));
  return figure;
}

// Where every write played against its time in the log, over the log's
// length: per chip, the lowest to the highest landing of the writes logged
// in each column (made by the converter), in frames, late upwards, with the
// band of one frame either way shaded. A drift climbs or sinks, a collapse
// jumps, a cut end stops short of the right edge.
const LANDING_CHIPS = ["landing-chip1", "landing-chip2"];
function plotLandings(result, settings, fileName) {
  const figure = element("figure", { class: "plot landings" });
  const mode = settings.keepTime ? 1 : 0;
  const chips = result.timing.modes[mode];
  const { logSamples, columns } = result.timing;
  const period = result.framePeriod;
  const framed = Number.isFinite(period) && period > 0;
  const summary = chips.map((chip, i) => `${chips.length > 1 ? `chip ${i + 1}: ` : ""}${chip.words}`).join(". ");
  const rateText = framed ? ` at ${(SAMPLE_RATE / period).toFixed(3)} Hz` : "";
  const description = `When each write of ${fileName} plays against its time in the log, ${MODE_NAMES[mode]}${rateText}: ${summary}.`;
  const width = 640, height = 260, left = 56, right = 16, top = 22, bottom = 44;
  const plot = svg("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", "aria-label": description });
  let largest = 1.5;
  if (framed) {
    for (const chip of chips) {
      for (let i = 0; i < columns; i++) {
        if (!Number.isNaN(chip.lowest[i])) largest = Math.max(largest, Math.abs(chip.lowest[i] / period), Math.abs(chip.highest[i] / period));
      }
    }
  }
  largest *= 1.1;
  const x = (column) => left + (column / columns) * (width - left - right);
  const y = (frames) => top + ((largest - frames) / (2 * largest)) * (height - top - bottom);
  plot.append(svg("rect", { class: "frame-band", x: left, y: y(1), width: width - left - right, height: y(-1) - y(1) }));
  plot.append(svg("line", { class: "axis", x1: left, y1: top, x2: left, y2: height - bottom }));
  plot.append(svg("line", { class: "on-time", x1: left, y1: y(0), x2: width - right, y2: y(0) }));
  plot.append(svg("text", { class: "tick", x: left - 6, y: y(0) + 4, "text-anchor": "end" }, "0"));
  for (const frames of [1, -1]) {
    plot.append(svg("text", { class: "tick", x: left - 6, y: y(frames) + 4, "text-anchor": "end" }, frames > 0 ? "+1" : "−1"));
  }
  plot.append(svg("text", { class: "tick", x: left - 6, y: top + 8, "text-anchor": "end" }, `+${largest.toFixed(largest < 10 ? 1 : 0)}`));
  plot.append(svg("text", { class: "tick", x: left - 6, y: height - bottom, "text-anchor": "end" }, `−${largest.toFixed(largest < 10 ? 1 : 0)}`));
  plot.append(svg("text", { class: "axis-label", x: 14, y: (top + height - bottom) / 2, "text-anchor": "middle",
    transform: `rotate(-90 14 ${(top + height - bottom) / 2})` }, "frames early − / late +"));
  plot.append(svg("text", { class: "band-label", x: width - right - 4, y: y(1) + 12, "text-anchor": "end" }, "within one frame"));
  const seconds = logSamples / SAMPLE_RATE;
  plot.append(svg("line", { class: "axis", x1: left, y1: height - bottom, x2: width - right, y2: height - bottom }));
  plot.append(svg("text", { class: "tick", x: left, y: height - bottom + 16, "text-anchor": "start" }, "0:00"));
  plot.append(svg("text", { class: "tick", x: width - right, y: height - bottom + 16, "text-anchor": "end" }, formatTime(seconds)));
  plot.append(svg("text", { class: "axis-label", x: (left + width - right) / 2, y: height - 6, "text-anchor": "middle" },
    "time in the log"));
  if (framed) {
    const step = (width - left - right) / columns;
    chips.forEach((chip, i) => {
      let path = "";
      for (let column = 0; column < columns; column++) {
        if (Number.isNaN(chip.lowest[column])) continue;
        const high = y(chip.highest[column] / period), low = y(chip.lowest[column] / period);
        path += `M${(x(column) + step / 2).toFixed(1)} ${(high - 0.75).toFixed(1)}V${(low + 0.75).toFixed(1)}`;
      }
      plot.append(svg("path", { class: `landing ${LANDING_CHIPS[i]}`, d: path, "stroke-width": Math.max(step, 1.5).toFixed(2) }));
    });
    if (chips.length > 1) {
      chips.forEach((_, i) => plot.append(svg("text", { class: `legend ${LANDING_CHIPS[i]}`, x: left + 8 + i * 70, y: top - 6 }, `chip ${i + 1}`)));
    }
  }
  figure.append(plot, element("figcaption", {}, description));
  return figure;
}

chooser.addEventListener("change", () => {
  addFiles([...chooser.files]);
  chooser.value = "";
});

// Drop files anywhere on the page.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", (event) => {
  if (!event.relatedTarget) document.body.classList.remove("dragging");
});
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  addFiles([...event.dataTransfer.files]);
});
