// The worker: converts one file per message with the WebAssembly converter,
// off the page's thread, so that a large file does not freeze the page, and
// plays PSG files: their registers for the piano roll, a WAV file, or the
// music in chunks (the page runs a second worker for that, see player.js);
// and writes a PSG file back as a VGM file.
// Its jobs run one at a time, each to its end, in the order they came: a
// conversion reads its file in pieces, and another job in between would
// share the engine and its report. Playback chunks do not wait.
// createTickdump comes from the engine's JavaScript, bundled before this.

let report = [];
let engine = startEngine();

function startEngine() {
  return createTickdump({
    print: (line) => report.push(line),
    printErr: () => {},
  });
}

// The engine's malloc gives 0 when its memory cannot grow, and nothing may
// be written there; a size past 32 bits would wrap around on its way in.
class OutOfMemory extends Error {
  constructor() {
    super("out of memory");
  }
}

function allocate(module, size) {
  const pointer = size < 2 ** 32 ? module._malloc(Math.max(size, 1)) : 0;
  if (!pointer) throw new OutOfMemory();
  return pointer;
}

// The histogram the estimate was drawn from, as two arrays in interval order.
function histogramOf(module) {
  const entries = module._td_histogram_size();
  const intervals = new Int32Array(module.HEAP32.buffer, module._td_histogram_intervals(), entries).slice();
  const counts = new Uint32Array(module.HEAPU32.buffer, module._td_histogram_counts(), entries).slice();
  return { intervals, counts };
}

function outputsOf(module) {
  const outputs = [];
  for (let i = 0; i < module._td_output_count(); i++) {
    const data = module._td_output_data(i);
    const bytes = module.HEAPU8.slice(data, data + module._td_output_size(i));
    outputs.push({ name: module.UTF8ToString(module._td_output_name(i)), bytes });
  }
  return outputs;
}

// What the converter knows that the page needs (facts_in_memory.cpp), read once.
let facts = null;

function factsOf(module) {
  facts ??= JSON.parse(module.UTF8ToString(module._td_facts()));
  return facts;
}

// The chip the PSG files are for, as the conversion found it: the AY-3-8910
// ("ay") or the YM2149 ("ym"), pin 26 low (the clock halved), and what names
// it: the VGM header ("header"), the SSG converted ("ssg"), or nothing
// ("none"); the engine's numbers for them are the places of these names in
// its facts.
function chipOf(module) {
  const { chipKinds, chipOrigins } = factsOf(module);
  return { kind: chipKinds[module._td_chip_kind()], pin26Low: module._td_chip_pin26_low() === 1,
    origin: chipOrigins[module._td_chip_origin()] };
}

function unnamedChip(module) {
  const { chipKinds, chipOrigins } = factsOf(module);
  return { kind: chipKinds[0], pin26Low: false, origin: chipOrigins[0] };
}

// The engine's numbers for a chip: its kind; pin 26 low, on a YM2149 only.
function chipArguments(module, { kind, pin26Low }) {
  return [factsOf(module).chipKinds.indexOf(kind), kind === "ym" && pin26Low ? 1 : 0];
}

// Runs use(pointers) with the PSG files copied into the engine's memory.
function withChips(module, chips, use) {
  const pointers = [];
  try {
    for (const bytes of chips) {
      pointers.push(allocate(module, bytes.length));
      module.HEAPU8.set(bytes, pointers[pointers.length - 1]);
    }
    return use(pointers[0], chips[0].length, pointers[1] || 0, chips[1] ? chips[1].length : 0);
  } finally {
    pointers.forEach((pointer) => module._free(pointer));
  }
}

// Both modes' timing at the conversion's rate, per chip: the command line's
// --timing words, the figures, and where the writes landed over the log
// (the lowest and highest landing of each column, in samples).
function timingOf(module) {
  const columns = module._td_profile_columns();
  const profile = new Float64Array(module.HEAPF64.buffer, module._td_profile(), 8 * columns).slice();
  const chips = module._td_dual() ? 2 : 1;
  const modes = [0, 1].map((mode) => Array.from({ length: chips }, (_, chip) => {
    const at = (mode * 2 + chip) * 2 * columns;
    return {
      words: module.UTF8ToString(module._td_timing_words(mode, chip)),
      earliest: module._td_timing_earliest(mode, chip),
      latest: module._td_timing_latest(mode, chip),
      missing: module._td_timing_missing(mode, chip),
      lengthDifference: module._td_timing_length_difference(mode, chip),
      lowest: profile.subarray(at, at + columns),
      highest: profile.subarray(at + columns, at + 2 * columns),
    };
  }));
  return { modes, logSamples: module._td_log_samples(), columns };
}

// The piano roll of one PSG file, made in the engine: its facts (frames, loop
// frame, each channel's lowest and highest note, where noise and the envelope
// sound) and, for a width above 0, its picture and lanes.
function rollOf(module, bytes, { clock, rate, chip, width = 0, height = 0 }) {
  return withChips(module, [bytes], (pointer, size) => {
    const cover = module._td_roll(pointer, size, clock, rate, ...chipArguments(module, chip), width, height);
    const numbers = new Float64Array(module.HEAPF64.buffer, module._td_roll_facts(), 10);
    const facts = { frames: numbers[0], loopFrame: numbers[1], lowest: [...numbers.subarray(2, 5)],
      highest: [...numbers.subarray(5, 8)], noise: numbers[8], envelope: numbers[9] };
    if (!width) return { facts };
    return { facts, cover: module.HEAPU8.slice(cover, cover + 3 * width * height),
      lanes: module.HEAPU8.slice(module._td_roll_lanes(), module._td_roll_lanes() + 3 * width) };
  });
}

function rollPicture(module, bytes, settings) {
  const result = rollOf(module, bytes, settings);
  module._td_play_release();
  return result;
}

// The WAV file copied out of the engine a piece at a time into the one
// buffer that is handed to the page, so that it is never held twice. Timed:
// the rendering and those copies.
const WAV_PIECE = 1 << 20;

function wavOf(module, chips, { clock, rate, sampleRate, muted, chip, loopFrame }) {
  const started = performance.now();
  const bytes = withChips(module, chips, (...files) => {
    const out = new Uint8Array(module._td_wav_begin(...files, clock, rate, sampleRate, 1, muted, ...chipArguments(module, chip), loopFrame));
    for (let at = 0; ;) {
      const piece = module._td_wav_next(WAV_PIECE);
      const size = module._td_wav_piece_size();
      if (!size) break;
      out.set(module.HEAPU8.subarray(piece, piece + size), at);
      at += size;
    }
    return out;
  });
  const milliseconds = performance.now() - started;
  module._td_play_release();
  return { bytes, milliseconds };
}

// Playback: the renderer set at a frame, then one chunk per request, each
// with the music time at its start, in seconds.
let session = 0;
let chunkFrames = 0;
let source = "psg";

// The PSG files from a frame, or the log itself (message.log, a VGM file's
// bytes) from a moment, every write at its own sample time.
function startPlayback(module, message) {
  session = message.session;
  source = message.source === "log" ? "log" : "psg";
  const { clock, rate, sampleRate, repeat, muted, chip, loopFrame } = message.settings;
  if (source === "log") {
    withChips(module, [message.log], (data, size) => (message.sn76489
      ? loadSnLog(module, data, size, message.chips.length, sampleRate)
      : module._td_log_load(data, size, message.ssg ? 1 : 0, clock, sampleRate, muted, ...chipArguments(module, chip))));
    module._td_log_seek(message.frame / rate);
    chunkFrames = message.chunkFrames;
    sendChunk(module);
    return;
  }
  withChips(module, message.chips, (...files) =>
    module._td_play_load(...files, clock, rate, sampleRate, 1, repeat ? 1 : 0, muted, ...chipArguments(module, chip), loopFrame));
  module._td_play_seek(message.frame);
  chunkFrames = message.chunkFrames;
  sendChunk(module);
}

// An SN76489's log, through our SN76489 at the level of its PSG files
// (chips of them) on the AY, its Game Gear sides as logged.
function loadSnLog(module, data, size, chips, sampleRate) {
  return module._td_sn_log_load(data, size, chips, sampleRate, 1);
}

function sendChunk(module) {
  const log = source === "log";
  const seconds = log ? module._td_log_position() : module._td_play_position();
  const data = log ? module._td_log_render(chunkFrames) : module._td_play_render(chunkFrames);
  const rendered = log ? module._td_log_rendered() : module._td_play_rendered();
  const samples = new Int16Array(module.HEAP16.buffer, data, 2 * rendered);
  const left = new Float32Array(rendered);
  const right = new Float32Array(rendered);
  for (let i = 0; i < rendered; i++) {
    left[i] = samples[2 * i] / 32768;
    right[i] = samples[2 * i + 1] / 32768;
  }
  self.postMessage({ session, left, right, seconds, ended: rendered < chunkFrames }, [left.buffer, right.buffer]);
}

// Pieces of the file read at a time into the engine's memory, so that the
// file is never held twice.
const READ_PIECE = 16 << 20;

// The file into the engine's memory, allocated before anything is read: a
// file the engine cannot hold is not read at all.
async function readInto(module, file, pointer) {
  for (let at = 0; at < file.size; at += READ_PIECE) {
    const piece = new Uint8Array(await file.slice(at, at + READ_PIECE).arrayBuffer());
    module.HEAPU8.set(piece, pointer + at);
  }
}

// Converts the file as the command line converts one of that name (passed as
// UTF-8 with its terminating zero): a file's own name, or its path from a
// dropped folder's parent; the report as it prints it.
// settings: { keepTime, rate, ssg, clock, compact, sn76489, snNoiseOwnChip,
// format }, rate 0 for the estimate, ssg for the SSG of an OPN chip (as
// --ssg), clock the Hz to retune for (as --clock), 0 for the file's own,
// compact for the writes that change nothing left out (as --compact),
// sn76489 for the SN76489 (as --sn76489), snNoiseOwnChip for its noise on an
// AY of its own (as --sn-noise=own-chip), format the output format's name
// (as --format).
// claims: [{ output, earlier }], the outputs the page's earlier files write,
// which this file fails on as the command line fails a later file of a run.
// Files of another format than PSG are the downloads; the player plays the
// PSG files of the same conversion (result.played), made after it.
async function convert(module, file, name, { keepTime = false, rate = 0, ssg = false, clock = 0, compact = false, ...more } = {},
  claims = []) {
  report = [];
  let status = 1;
  let milliseconds = 0;
  let input = 0;
  let result = null;
  const options = optionsOf(module, { keepTime, rate, ssg, clock, compact, ...more });
  try {
    input = allocate(module, file.size);
    await readInto(module, file, input);
    const started = performance.now();
    setOptions(module, options);
    setClaims(module, claims);
    status = withString(module, name, (text) => module._td_convert(input, file.size, text));
    milliseconds = performance.now() - started;
    result = conversionOf(module, status, milliseconds);
    if (status === 0 && options.format) result.played = playedPsgs(module, input, file.size, name, options);
  } catch (error) {
    if (error instanceof OutOfMemory) module._td_report_out_of_memory();
    else if (error instanceof DOMException) report.push(`cannot read ${name}: ${error.message}`);
    else throw error;
  } finally {
    if (input) module._free(input);
  }
  result ??= conversionOf(module, status, milliseconds);
  const { defaultClock, vgmSampleRate } = factsOf(module);
  const roll = { clock: result.clock || defaultClock, rate: result.framePeriod ? vgmSampleRate / result.framePeriod : 50,
    chip: result.chip };
  const played = result.played ?? result.outputs;
  for (const output of played) output.roll = rollOf(module, output.bytes, roll);
  // The conversion knows its loop frame; the files only hint at it.
  if (status === 0) for (const output of played) output.roll.facts.loopFrame = result.loopFrame;
  module._td_play_release();
  return result;
}

// The settings as the engine's options: the format by its place among the facts' formats.
function optionsOf(module, settings) {
  if (!("format" in settings)) return settings;
  return { ...settings, format: factsOf(module).formats.findIndex(({ name }) => name === settings.format) };
}

// The PSG files of the conversion just made in another format, for the player.
function playedPsgs(module, input, size, name, options) {
  module._td_release();
  setOptions(module, { ...options, format: 0 });
  const status = withString(module, name, (text) => module._td_convert(input, size, text));
  const played = status === 0 ? outputsOf(module) : [];
  module._td_release();
  return played;
}

// What a conversion left in the engine, read before the engine lets it go.
function conversionOf(module, status, milliseconds) {
  const result = {
    status,
    report: report.slice(),
    outputs: outputsOf(module),
    histogram: histogramOf(module),
    framePeriod: module._td_frame_period(),
    estimate: module._td_estimate(),
    clock: module._td_clock(),
    logClock: module._td_log_clock(),
    ssgChip: module.UTF8ToString(module._td_ssg_chip()),
    namedFrom: module.UTF8ToString(module._td_outputs_named_from()),
    chip: chipOf(module),
    notVgmNote: module.UTF8ToString(module._td_not_vgm_note()),
    walkNote: module.UTF8ToString(module._td_walk_note()),
    otherSource: module.UTF8ToString(module._td_other_source()),
    otherSourceOption: module.UTF8ToString(module._td_other_source_option()),
    claimed: Array.from({ length: module._td_claimed_count() }, (_, i) => module.UTF8ToString(module._td_claimed_name(i))),
    snChips: module._td_sn76489_chips(),
    names: songNamesOf(module),
    milliseconds,
  };
  if (status === 0) {
    result.timing = timingOf(module);
    result.loopFrame = [0, 1].map((chip) => module._td_loop_frame(chip)).find((frame) => frame >= 0) ?? -1;
    if (module._td_log_size()) result.log = module.HEAPU8.slice(module._td_log(), module._td_log() + module._td_log_size());
  }
  module._td_release();
  return result;
}

// The GD3 tag's English names, each "" when the log has no tag or leaves it empty.
function songNamesOf(module) {
  return { title: module.UTF8ToString(module._td_song_title()), game: module.UTF8ToString(module._td_song_game()),
    system: module.UTF8ToString(module._td_song_system()), author: module.UTF8ToString(module._td_song_author()) };
}

// A PSG file opened as it is: the roll of its one chip.
function open(module, name, bytes) {
  const result = { outputs: [{ name, bytes, roll: rollOf(module, bytes, { clock: factsOf(module).defaultClock, rate: 50, chip: unnamedChip(module) }) }] };
  module._td_play_release();
  return result;
}

// PSG files (one, or two for two chips) as a VGM file, titled by the name
// given without its ending, at the frame rate, the clock and on the chip
// ("ay" or "ym") given, as --to-vgm with --rate, --clock and --ym2149 writes
// it: { name, bytes }, song.vgm for song.psg, or { failure } with the line
// that says why not.
function vgmOf(module, name, chips, { rate, clock, chip }) {
  const title = name.replace(/\.[^.]*$/, "");
  const made = withChips(module, chips, (...files) =>
    withString(module, title, (text) => module._td_to_vgm(...files, text, rate, clock, chip === "ym" ? 1 : 0)));
  const vgm = made === 0
    ? { name: `${title}.vgm`, bytes: module.HEAPU8.slice(module._td_vgm_data(), module._td_vgm_data() + module._td_vgm_size()) }
    : { failure: module.UTF8ToString(module._td_vgm_failure()) };
  module._td_vgm_release();
  return vgm;
}

function buffersOf(result) {
  if (result.bytes) return [result.bytes.buffer];
  if (result.played) return [...result.outputs, ...result.played].map((output) => output.bytes.buffer);
  if (result.cover) return [result.cover.buffer, result.lanes.buffer];
  return result.outputs?.flatMap((output) => [output.bytes.buffer]) ?? [];
}

// Runs use(pointer, size) with the text in the engine's memory as UTF-8,
// ending in a zero byte that size leaves out.
function withString(module, text, use) {
  const size = module.lengthBytesUTF8(text);
  const pointer = allocate(module, size + 1);
  try {
    module.stringToUTF8(text, pointer, size + 1);
    return use(pointer, size);
  } finally {
    module._free(pointer);
  }
}

// A value typed on the page as the command line reads the option's value,
// by the engine's own rule (parse: _td_rate_of or _td_clock_of); 0 when the
// option refuses it.
function typedValue(module, parse, text) {
  return withString(module, text, parse);
}

// A typed frame rate or clock, with the words that say what the option takes.
function rateOf(module, text) {
  return { rate: typedValue(module, module._td_rate_of, text), allowed: module.UTF8ToString(module._td_rate_values()) };
}

function clockOf(module, text) {
  return { clock: typedValue(module, module._td_clock_of, text), allowed: module.UTF8ToString(module._td_clock_values()) };
}

// The options of the next conversion, as one record of the settings' names:
// each is handed to the engine by its name.
function setOptions(module, options) {
  module._td_options_reset();
  for (const [name, value] of Object.entries(options)) {
    const known = withString(module, name, (text, size) => module._td_option(text, size, Number(value)));
    if (!known) throw new Error(`the engine takes no option ${name}`);
  }
}

function setClaims(module, claims) {
  module._td_claims_reset();
  for (const { output, earlier } of claims) {
    withString(module, output, (outputText) => withString(module, earlier, (earlierText) => module._td_claim(outputText, earlierText)));
  }
}

// Each job by its type, answered under its id.
const jobs = {
  facts: (module) => factsOf(module),
  convert: (module, { file, name, settings, claims }) => convert(module, file, name, settings, claims),
  rate: (module, { text }) => rateOf(module, text),
  clock: (module, { text }) => clockOf(module, text),
  open: async (module, { file }) => open(module, file.name, new Uint8Array(await file.arrayBuffer())),
  vgm: (module, { name, chips, settings }) => vgmOf(module, name, chips, settings),
  wav: (module, { chips, settings }) => wavOf(module, chips, settings),
  roll: (module, { bytes, settings }) => rollPicture(module, bytes, settings),
};

async function answer(message) {
  const { id, type } = message;
  try {
    const result = await jobs[type](await engine, message);
    self.postMessage({ id, ...result }, buffersOf(result));
  } catch (error) {
    // An aborted engine (out of memory, say) is of no further use.
    engine = startEngine();
    self.postMessage({ id, failure: String((error && error.message) || error) });
  }
}

// A failed chunk ends the playback: the page is told the music ended.
async function play(message) {
  const module = await engine;
  try {
    if (message.type === "play") startPlayback(module, message);
    else if (message.session === session) sendChunk(module);
  } catch (error) {
    engine = startEngine();
    self.postMessage({ session, left: new Float32Array(0), right: new Float32Array(0), seconds: 0, ended: true });
  }
}

// The jobs in turn: each starts when the one before has answered.
let turn = Promise.resolve();

self.onmessage = (event) => {
  if (event.data.type === "play" || event.data.type === "more") play(event.data);
  else turn = turn.then(() => answer(event.data));
};
