// The job queue: the worker that runs the engine (engine.js, worker.js) off
// the page's thread, whose jobs are asked by ask() and answered in turn, and
// the files waiting for it, run one at a time, with the status line that
// counts what came of them, and the converter's facts. A worker that fails
// is replaced by a fresh one. Uses the status line of index.html, and
// nothing of the other scripts.
"use strict";

const statusLine = document.getElementById("status");
const engineUrl = URL.createObjectURL(new Blob([self.TICKDUMP_ENGINE], { type: "text/javascript" }));
const pending = new Map();
let worker = startWorker();
let nextId = 1;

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

// A job for the worker ("facts", "convert", "open", "vgm", "rate", "clock", "roll" or "wav"),
// answered by its id, in turn.
function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((settle) => {
    pending.set(id, settle);
    worker.postMessage({ id, ...message }, transfer);
  });
}

// What the page knows of the converter, from the engine itself (web/facts_in_memory.cpp):
// { vgmSampleRate, defaultClock, wavRate, televisionPeriods, machines, chipKinds, chipOrigins,
// vgmEndings, psgEnding }. Asked first, so that it is answered before any job; FACTS is set
// once it is.
let FACTS = null;
const converterFacts = ask({ type: "facts" }).then((facts) => (FACTS = facts));

// The files waiting, each a run that ends in what came of it: "converted",
// "failed", "opened", or "empty" (a log with no AY-3-8910, converted to a
// PSG file of silence until its card's source is chosen).
const fileJobs = [];
let converting = null;
const outcomes = { converted: 0, failed: 0, opened: 0, empty: 0 };

// jobs: [{ name, run }], run() doing the file's job and resolving to its outcome.
function queueFiles(jobs) {
  fileJobs.push(...jobs);
  showStatus();
  converterFacts.then(runNextFile);
}

async function runNextFile() {
  if (converting || !fileJobs.length) return;
  const { name, run } = fileJobs.shift();
  converting = name;
  showStatus();
  outcomes[await run()]++;
  converting = null;
  showStatus();
  runNextFile();
}

// A card whose outcome changed with a setting (its source chosen), and a
// page cleared of its cards.
function changeOutcome(from, to) {
  if (from === to) return;
  outcomes[from]--;
  outcomes[to]++;
  showStatus();
}

function forgetOutcomes() {
  for (const outcome of Object.keys(outcomes)) outcomes[outcome] = 0;
  if (!converting && !fileJobs.length) statusLine.textContent = "No file yet.";
}

function showStatus() {
  const { converted, failed, opened, empty } = outcomes;
  if (converting) {
    const waiting = fileJobs.length ? `, ${fileJobs.length} waiting` : "";
    statusLine.textContent = `Converting ${converting}${waiting}…`;
  } else if (converted || failed || opened || empty) {
    const counts = [`${converted} ${converted === 1 ? "file" : "files"} converted`];
    if (failed) counts.push(`${failed} failed`);
    if (empty) counts.push(`${empty} with no AY-3-8910 (see ${empty === 1 ? "its card" : "their cards"})`);
    if (opened) counts.push(`${opened} PSG ${opened === 1 ? "file" : "files"} opened`);
    statusLine.textContent = `${counts.join(", ")}. Choose or drop more.`;
  }
  document.body.classList.toggle("busy", Boolean(converting));
}
