// The page: takes VGM and VGZ files, and folders of them (inputs.js), from
// the choosers or from a drop anywhere on the page, has the worker convert
// them one after the other (jobs.js), and shows each file's report, its PSG
// files as downloads (and in the ZIP of them all, archive.js), the figures of
// its conversion (plots.js), and a player with the music drawn (player.js,
// roll.js). The mode and the frame rate are settings of each file, as
// --keep-time and --rate are on the command line, and so are the machine the
// music is for (--clock), the compact stream (--compact) and, in a file that
// holds one, the SSG of an OPN chip (--ssg) (settings.js): changing one
// converts the file again. A PSG
// file is opened in a player as it is, and offered as a VGM file. Uses every
// other script of the page.
"use strict";

const chooser = document.getElementById("files");
const folderChooser = document.getElementById("folder");
const results = document.getElementById("results");
const clearButton = document.getElementById("clear");
const dropNote = document.getElementById("drop-note");
// The PSG files the page's files write, each by the first file that claimed
// it, as a run of the command line claims them: a later file that would
// write one fails with the command line's line.
const claims = new Map();

playbackWorker();  // started now, so that it is ready by the first Play

// What the page says of the converter's names and periods, in the converter's own figures.
converterFacts.then(({ vgmEndings, psgEnding, televisionPeriods }) => {
  const endings = [...vgmEndings, psgEnding];
  chooser.accept = [...endings, ...endings.map((ending) => ending.toUpperCase())].join(",");
  const [first, ...others] = televisionPeriods;
  document.getElementById("periods").textContent = ` A frame rate of ${first.rate} Hz is ${first.samples} samples per frame`
    + others.map(({ rate, samples }) => `, ${rate} Hz is ${samples}`).join("") + ".";
});

// inputs: [{ file, path }], as inputs.js gives them.
function addFiles(inputs) {
  queueFiles(inputs.map(({ file, path }) => {
    const section = element("section", { class: "result waiting", "aria-busy": "true" });
    section.append(element("h2", { "data-path": path }, path), element("p", { class: "state" }, "Waiting"));
    results.append(section);
    return { name: path, run: () => convertOrOpen(file, path, section) };
  }));
}

// One file converted, or opened when it is a PSG file, and shown; resolves
// to what came of it.
async function convertOrOpen(file, path, section) {
  section.querySelector(".state").textContent = "Converting";
  // The worker reads the file itself; the converter tells gzip from its first
  // bytes, whatever its name.
  const psg = path.toLowerCase().endsWith(FACTS.psgEnding);
  const settings = { keepTime: false, rate: 0, ssg: false, clock: 0, compact: false, sn76489: false, snNoiseOwnChip: false,
    format: FACTS.formats[0].name };
  const result = await ask(psg ? { type: "open", file } : { type: "convert", file, name: path, settings, claims: claimsBefore(path) });
  if (result.failure) {
    showFailure(section, `the ${psg ? "player" : "converter"} stopped: ${result.failure}`);
    return "failed";
  }
  if (psg) {
    showSong(section, file, result);
    return "opened";
  }
  showResult(section, file, path, result, settings);
  for (const output of result.claimed) if (!claims.has(output)) claims.set(output, path);
  return outcomeOf(result);
}

// A log with no AY-3-8910 converts to PSG files of silence: told apart from
// a file converted, until its card's source is chosen.
function outcomeOf(result) {
  if (result.status !== 0) return "failed";
  return result.otherSource ? "empty" : "converted";
}

function stateOf(outcome) {
  return { failed: "rejected", empty: "no-ay", converted: "converted" }[outcome];
}

function claimsBefore(path) {
  return [...claims].filter(([, earlier]) => earlier !== path).map(([output, earlier]) => ({ output, earlier }));
}

// The file is read again by the worker, so that it can be converted again
// without the page holding its bytes.
function convertWith(input, settings) {
  return ask({ type: "convert", file: input.file, name: input.path, settings: { ...settings }, claims: claimsBefore(input.path) });
}

function finish(section, state) {
  section.classList.remove("waiting");
  section.removeAttribute("aria-busy");
  section.querySelector(".state").remove();
  section.dataset.state = state;
  clearButton.hidden = false;
}

function showFailure(section, message) {
  finish(section, "failed");
  section.append(element("p", { class: "failure" }, message));
}

function showResult(section, file, path, result, settings) {
  finish(section, stateOf(outcomeOf(result)));
  // A gzip .vgz is named as the .vgm it holds; a file that failed to load has no name for outputs.
  if (result.namedFrom && result.namedFrom !== path) {
    section.querySelector("h2").textContent = `${path} (converted as ${result.namedFrom})`;
  }
  const input = { file, path, name: result.namedFrom || path };
  const conversion = element("div", { class: "conversion" });
  if (result.status === 0) section.append(section.settingsBox = settingsOf(section, input, settings, result));
  section.append(conversion);
  showConversion(section, conversion, input, result, settings);
}

// The report, the downloads, the figures and the player of one conversion;
// the downloads of the conversion before are let go.
function showConversion(section, conversion, input, result, settings) {
  section.player?.pause();
  for (const url of section.downloadUrls ?? []) URL.revokeObjectURL(url);
  section.downloadUrls = [];
  conversion.replaceChildren();
  for (const note of cardNotes(result, settings)) conversion.append(note);
  const names = songNames(result.names);
  if (names) conversion.append(names);
  const reportBox = element("div", { class: "report-box" });
  reportBox.append(element("pre", { class: "report", "aria-label": `Report for ${input.path}`, tabindex: "0" },
    result.report.map((line) => line + "\n").join("")));
  if (result.report.includes("frame rate = 0 Hz")) {
    reportBox.append(element("p", { class: "report-note" },
      "frame rate = 0 Hz: the header does not say; the estimate below is from the waits."));
  }
  const actions = element("div", { class: "card-actions" });
  // The PSG files of a log with no AY-3-8910 hold silence: kept out of the ZIP.
  showInArchive(section, result.otherSource ? [] : result.outputs);
  if (result.otherSource && result.otherSourceOption && section.settingsBox) {
    const choose = element("button", { type: "button", class: "choose-source" }, sourceButtonText(result));
    choose.addEventListener("click", () => section.settingsBox.chooseSource(result.otherSourceOption));
    actions.append(choose);
  }
  for (const output of result.outputs) actions.append(downloadButton(section, output, Boolean(result.otherSource)));
  if (!result.outputs.length) actions.append(element("p", { class: "failure" }, "No PSG file."));
  const head = element("div", { class: "result-head" });
  head.append(reportBox, actions);
  conversion.append(head);
  if (result.status === 0) {
    conversion.append(timingTable(result, settings));
    const figures = element("div", { class: "figures" });
    figures.append(plotWaits(result.histogram, result.estimate, input.path));
    figures.append(plotLandings(result, settings, input.path));
    if (result.outputs.length) {
      const song = songOf(input.path, input.name, result, "The file gives a chip clock of 0 Hz");
      song.loopFrame = result.loopFrame;
      song.rateName = settings.rate ? "as converted" : "estimate";
      const ownClock = ownClockOrigin(result, settings);
      if (settings.clock || settings.ssg) song.clockOrigin = settings.clock ? "as converted" : ownClock;
      else if (settings.sn76489) song.clockOrigin = "the AY-3-8910's the SN76489 is mapped onto";
      // The log plays the writes converted, at the clock they were written for:
      // an SN76489's through an SN76489.
      song.log = result.log;
      song.logSsg = settings.ssg;
      song.logSn76489 = settings.sn76489;
      song.logClock = result.logClock;
      song.logClockOrigin = ownClock;
      song.ssgChip = result.ssgChip;
      const player = new Player(song, ask);
      section.player = player;
      conversion.append(player.element, saveAsVgm(input.name, player));
      figures.append(player.rollsElement);
    }
    conversion.append(figures, element("p", { class: "timing" }, `Converted in ${result.milliseconds.toFixed(0)} ms.`));
  }
}

// The sentences a card puts first: the chip a log with no AY-3-8910 holds,
// what a file that is no VGM log seems to be, why a file failed on an
// earlier one's output, where the conversion stopped short, and a frame rate
// that could not be found. The module's words, but for the last two.
function cardNotes(result, settings) {
  const notes = [];
  const note = (text, kind = "") => notes.push(element("p", { class: `notice ${kind}`.trim() }, text));
  if (result.otherSource) {
    note(result.otherSourceOption ? `${result.otherSource} Its PSG files hold silence until you choose it (the button`
      + " beside the report); they are kept out of the ZIP."
      : `${result.otherSource} This page does not convert it yet; the command line does. Its PSG files hold silence and are kept out of the ZIP.`,
    "warning");
  }
  if (result.notVgmNote) note(result.notVgmNote, "warning");
  const last = result.report[result.report.length - 1] ?? "";
  if (/^cannot convert .*: its output .* is written from .* in this run$/.test(last)) {
    note("An earlier file on this page writes the same PSG file, as the line below says: this one gets none. "
      + "Rename one of the two to convert both.", "warning");
  }
  if (result.walkNote) note(result.walkNote, "warning");
  if (result.status === 0 && !settings.rate && !(result.estimate > 0)) {
    note("No frame rate could be found: no interval between the waits is common enough for an estimate (the report "
      + "says nan). Choose 50 Hz or 60 Hz under “Frame rate” to convert at one.", "warning");
  }
  return notes;
}

function sourceButtonText(result) {
  if (result.otherSourceOption === "sn76489") return result.snChips > 1 ? "Convert the two SN76489s" : "Convert the SN76489";
  return result.otherSourceOption === "ssg" ? `Convert the SSG of the ${result.ssgChip}` : `Convert its ${result.otherSourceOption}`;
}

// The names the log's GD3 tag gives, as the module read them; none without a tag.
function songNames(names) {
  const shown = [["Title", names?.title], ["Game", names?.game], ["System", names?.system], ["Author", names?.author]]
    .filter(([, text]) => text);
  if (!shown.length) return null;
  const list = element("dl", { class: "song-names", "aria-label": "The names in the log's GD3 tag" });
  for (const [term, text] of shown) list.append(element("dt", {}, term), element("dd", { "data-name": term.toLowerCase() }, text));
  return list;
}

// A button that saves the file under its own name (a browser saves no
// folders), named by its path on the page.
function downloadButton(section, { name, bytes }, silent) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  section.downloadUrls.push(url);
  const button = element("span", { class: `download${silent ? " silent" : ""}` });
  button.append(element("a", { href: url, download: name.slice(name.lastIndexOf("/") + 1) }, name),
    element("span", { class: "size" }, `${bytes.length.toLocaleString("en")} bytes${silent ? ", silence" : ""}`));
  return button;
}

// The settings of a file: a change converts it again, and the conversion
// shown follows.
function settingsOf(section, input, settings, result) {
  const { box, showOwn } = conversionSettings(settings, result, update);
  box.chooseSource = (option) => {
    const radio = box.querySelector(`input[data-source="${option}"]`);
    if (radio) radio.click();
    else update({ [option]: true });
  };
  async function update(change) {
    Object.assign(settings, change);
    section.setAttribute("aria-busy", "true");
    box.disabled = true;
    const converted = await convertWith(input, settings);
    box.disabled = false;
    section.removeAttribute("aria-busy");
    const conversion = section.querySelector(".conversion");
    if (converted.failure) {
      showInArchive(section, []);
      conversion.replaceChildren(element("p", { class: "failure" }, `the converter stopped: ${converted.failure}`));
    } else {
      showConversion(section, conversion, input, converted, settings);
      showOwn(converted, settings);
      const outcome = outcomeOf(converted);
      changeOutcome(outcomeOf({ status: 0, otherSource: section.dataset.state === "no-ay" }), outcome);
      section.dataset.state = stateOf(outcome);
    }
    section.dataset.conversions = String(Number(section.dataset.conversions || 1) + 1);
  }
  return box;
}

// Whose clock the writes converted were made for: the file's AY-3-8910's, the
// SSG's, or the SN76489's.
function ownClockOrigin(result, settings) {
  if (settings.sn76489) return "the SN76489's, from the file";
  return settings.ssg && result.ssgChip ? `the clock of the ${result.ssgChip}'s SSG` : "from the file";
}

// What a player plays: the outputs of one conversion, or one PSG file.
// A conversion to another format than PSG plays its PSG files (result.played).
function songOf(title, inputName, result, clockSource) {
  const played = result.played ?? result.outputs;
  return {
    title,
    names: played.map((output) => output.name),
    chips: played.map((output) => output.bytes),
    rolls: played.map((output) => output.roll),
    clock: result.clock || 0,
    chip: result.chip,
    estimate: FACTS.vgmSampleRate / result.framePeriod,
    wavName: inputName.replace(/^.*\//, "").replace(/\.[^.]*$/, "") + ".wav",
    clockSource,
  };
}

function showSong(section, file, result) {
  finish(section, "opened");
  const player = new Player(songOf(file.name, file.name, result, "A PSG file holds no chip clock"), ask);
  const figures = element("div", { class: "figures" });
  figures.append(player.rollsElement);
  section.append(element("p", {}, "A PSG file holds no frame rate: it plays at 50 Hz unless you choose 60."),
    saveAsVgm(file.name, player), player.element, figures);
}

// "Save as VGM": the PSG files the card's player plays as a VGM file for VGM
// players, made by the worker when asked, at the player's frame rate, for its
// chip and its clock, as --to-vgm with --rate, --ym2149 and --clock writes it
// (song.vgm for song.psg, titled by the name), or the line that says why
// there is none.
function saveAsVgm(name, player) {
  const line = element("p", { class: "save-vgm" });
  const button = element("button", { type: "button" }, "Save as VGM");
  const problem = element("span", { class: "failure", role: "status" });
  button.addEventListener("click", async () => {
    button.disabled = true;
    const settings = { rate: player.rate, clock: player.clock, chip: player.chip.kind };
    const vgm = await ask({ type: "vgm", name: name.replace(/^.*\//, ""), chips: player.song.chips, settings });
    button.disabled = false;
    problem.textContent = vgm.failure ? `No VGM file: ${vgm.failure}` : "";
    if (vgm.failure) return;
    // The Blob is the one copy kept; its URL is let go once the download has begun.
    const url = URL.createObjectURL(new Blob([vgm.bytes], { type: "application/octet-stream" }));
    element("a", { href: url, download: vgm.name }).click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });
  line.append(button, " ", problem);
  return line;
}

chooser.addEventListener("change", () => {
  addFiles([...chooser.files].map((file) => ({ file, path: file.name })));
  chooser.value = "";
});
folderChooser.addEventListener("change", () => {
  chosenFolderInputs([...folderChooser.files]).then(addFiles);
  folderChooser.value = "";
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
  droppedInputs(event.dataTransfer).then(({ inputs, unread }) => {
    showUnreadFolders(unread);
    addFiles(inputs);
  });
});

function showUnreadFolders(unread) {
  dropNote.hidden = !unread.length;
  if (!unread.length) return;
  const names = unread.map((name) => `“${name}”`).join(", ");
  dropNote.textContent = `${unread.length === 1 ? "The folder" : "The folders"} ${names} could not be read from a page `
    + "opened from disk: choose it with “Choose a folder” above, or serve the page (python3 -m http.server in its folder) and drop it there.";
}

// Clear: the cards done go, with their downloads, their players and their
// claims on outputs; the files still waiting stay.
clearButton.addEventListener("click", () => {
  const cleared = new Set();
  for (const section of results.querySelectorAll(".result[data-state]")) {
    section.player?.pause();
    for (const url of section.downloadUrls ?? []) URL.revokeObjectURL(url);
    showInArchive(section, null);
    cleared.add(section.querySelector("h2").dataset.path);
    section.remove();
  }
  for (const [output, path] of claims) if (cleared.has(path)) claims.delete(output);
  clearButton.hidden = true;
  dropNote.hidden = true;
  forgetOutcomes();
});
