// The page: takes VGM and VGZ files from the chooser or from a drop anywhere
// on the page, has the worker convert them one after the other, and shows
// each file's report, its PSG files as downloads, the picture of its waits,
// and a player with the music drawn (player.js, roll.js). A PSG file is
// opened in a player as it is.
"use strict";

const SAMPLE_RATE = 44100;
const REFERENCE_PERIODS = [
  { samples: 735, label: "60 Hz" },
  { samples: 882, label: "50 Hz" },
];
const SVG = "http://www.w3.org/2000/svg";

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

// A job for the worker ("convert", "open" or "wav"), answered by its id.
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
  const result = await ask({ type: psg ? "open" : "convert", file });
  if (result.failure) {
    showFailure(section, `the ${psg ? "player" : "converter"} stopped: ${result.failure}`);
    failed++;
  } else if (psg) {
    showSong(section, file, result);
    opened++;
  } else {
    showResult(section, file, result);
    if (result.status === 0) converted++;
    else failed++;
  }
  converting = null;
  showStatus();
  convertNext();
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

function showResult(section, file, result) {
  finish(section, result.status === 0 ? "converted" : "rejected");
  // A gzip .vgz is named as the .vgm it holds; a file that failed to load has no name for outputs.
  if (result.namedFrom && result.namedFrom !== file.name) {
    section.querySelector("h2").textContent = `${file.name} (converted as ${result.namedFrom})`;
  }
  section.append(element("pre", { class: "report", "aria-label": `Report for ${file.name}` },
    result.report.map((line) => line + "\n").join("")));
  if (result.outputs.length) {
    const list = element("ul", { class: "downloads" });
    for (const output of result.outputs) {
      const link = element("a", {
        href: URL.createObjectURL(new Blob([output.bytes], { type: "application/octet-stream" })),
        download: output.name,
      }, output.name);
      const item = element("li");
      item.append(link, ` (${output.bytes.length.toLocaleString("en")} bytes)`);
      list.append(item);
    }
    section.append(list);
  } else {
    section.append(element("p", { class: "failure" }, "No PSG file: see the report."));
  }
  if (result.status === 0) {
    const figures = element("div", { class: "figures" });
    figures.append(plotWaits(result.histogram, result.framePeriod, file.name));
    if (result.outputs.length) {
      const player = new Player(songOf(file.name, result.namedFrom, result, "The file gives a chip clock of 0 Hz"), ask);
      section.append(player.element);
      figures.append(player.rollsElement);
    }
    section.append(figures, element("p", { class: "timing" }, `Converted in ${result.milliseconds.toFixed(0)} ms.`));
  }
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
