// The page: takes VGM and VGZ files from the chooser or from a drop anywhere
// on the page, has the worker convert them one after the other (jobs.js),
// and shows each file's report, its PSG files as downloads, the figures of
// its conversion (plots.js), and a player with the music drawn (player.js,
// roll.js). The mode and the frame rate are settings of each file, as
// --keep-time and --rate are on the command line, and so are the machine the
// music is for (--clock) and, in a file that holds one, the SSG of an OPN
// chip (--ssg) (settings.js): changing one converts the file again. A PSG
// file is opened in a player as it is. Uses every other script of the page.
"use strict";

const chooser = document.getElementById("files");
const results = document.getElementById("results");

playbackWorker();  // started now, so that it is ready by the first Play

function addFiles(files) {
  queueFiles(files.map((file) => {
    const section = element("section", { class: "result waiting", "aria-busy": "true" });
    section.append(element("h2", {}, file.name), element("p", { class: "state" }, "Waiting"));
    results.prepend(section);
    return { name: file.name, run: () => convertOrOpen(file, section) };
  }));
}

// One file converted, or opened when it is a PSG file, and shown; resolves
// to what came of it.
async function convertOrOpen(file, section) {
  section.querySelector(".state").textContent = "Converting";
  // The worker reads the file itself; the converter tells gzip from its first
  // bytes, whatever its name.
  const psg = /\.psg$/i.test(file.name);
  const settings = { keepTime: false, rate: 0, ssg: false, clock: 0 };
  const result = await ask(psg ? { type: "open", file } : { type: "convert", file, settings });
  if (result.failure) {
    showFailure(section, `the ${psg ? "player" : "converter"} stopped: ${result.failure}`);
    return "failed";
  }
  if (psg) {
    showSong(section, file, result);
    return "opened";
  }
  showResult(section, file, result, settings);
  return result.status === 0 ? "converted" : "failed";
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
  if (result.status === 0) section.append(settingsOf(section, file, input, settings, result));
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

// The settings of a file: a change converts it again, and the conversion
// shown follows.
function settingsOf(section, file, input, settings, result) {
  const { box, showOwn } = conversionSettings(settings, result, update);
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
      showOwn(converted, settings);
    }
    section.dataset.conversions = String(Number(section.dataset.conversions || 1) + 1);
  }
  return box;
}

// Whose clock the writes converted were made for: the file's AY-3-8910's, or
// the SSG's.
function ownClockOrigin(result, settings) {
  return settings.ssg && result.ssgChip ? `the clock of the ${result.ssgChip}'s SSG` : "from the file";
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
