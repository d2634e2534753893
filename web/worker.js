// The worker: converts one file per message with the WebAssembly converter,
// off the page's thread, so that a large file does not freeze the page, and
// plays PSG files: their registers for the piano roll, a WAV file, or the
// music in chunks (the page runs a second worker for that, see player.js).
// createTickdump comes from the engine's JavaScript, bundled before this.

let report = [];
let engine = startEngine();

function startEngine() {
  return createTickdump({
    print: (line) => report.push(line),
    printErr: () => {},
  });
}

function copyString(module, text) {
  const size = module.lengthBytesUTF8(text) + 1;
  const pointer = module._malloc(size);
  module.stringToUTF8(text, pointer, size);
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

// The AY clock of a VGM header: bits 0-29 of the field at 0x74 (bit 30 is
// the second chip), 0 when the file is too short to hold it.
function clockOf(bytes) {
  if (bytes.length < 0x78) return 0;
  return new DataView(bytes.buffer, bytes.byteOffset).getUint32(0x74, true) & 0x3fffffff;
}

// Runs use(pointers) with the PSG files copied into the engine's memory.
function withChips(module, chips, use) {
  const pointers = chips.map((bytes) => {
    const pointer = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, pointer);
    return pointer;
  });
  try {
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

// The registers after each frame (16 bytes a frame) and the loop frame the
// file marks.
function rollOf(module, bytes) {
  return withChips(module, [bytes], (pointer, size) => {
    const loopFrame = module._td_play_loop_frame(pointer, size);
    const data = module._td_play_registers(pointer, size);
    const registers = module.HEAPU8.slice(data, data + 16 * module._td_play_register_frames());
    return { registers, loopFrame };
  });
}

// Timed: the rendering alone, without the copies in and out.
function wavOf(module, chips, { clock, rate, sampleRate, muted, loopFrame }) {
  let milliseconds = 0;
  const bytes = withChips(module, chips, (...files) => {
    const started = performance.now();
    const data = module._td_play_wav(...files, clock, rate, sampleRate, 1, muted, loopFrame);
    milliseconds = performance.now() - started;
    return module.HEAPU8.slice(data, data + module._td_play_wav_size());
  });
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
  const { clock, rate, sampleRate, repeat, muted, loopFrame } = message.settings;
  if (source === "log") {
    withChips(module, [message.log], (data, size) => module._td_log_load(data, size, clock, sampleRate, muted));
    module._td_log_seek(message.frame / rate);
    chunkFrames = message.chunkFrames;
    sendChunk(module);
    return;
  }
  withChips(module, message.chips, (...files) =>
    module._td_play_load(...files, clock, rate, sampleRate, 1, repeat ? 1 : 0, muted, loopFrame));
  module._td_play_seek(message.frame);
  chunkFrames = message.chunkFrames;
  sendChunk(module);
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

// settings: { keepTime, rate }, rate 0 for the estimate.
function convert(module, name, bytes, { keepTime, rate }) {
  report = [];
  const input = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, input);
  const namePointer = copyString(module, name);
  const started = performance.now();
  const status = module._td_convert(input, bytes.length, namePointer, keepTime ? 1 : 0, rate);
  const milliseconds = performance.now() - started;
  module._free(input);
  module._free(namePointer);
  const result = {
    status,
    report: report.slice(),
    outputs: outputsOf(module),
    histogram: histogramOf(module),
    framePeriod: module._td_frame_period(),
    estimate: module._td_estimate(),
    clock: clockOf(bytes),
    milliseconds,
  };
  if (status === 0) {
    result.timing = timingOf(module);
    result.loopFrame = [0, 1].map((chip) => module._td_loop_frame(chip)).find((frame) => frame >= 0) ?? -1;
  }
  module._td_release();
  for (const output of result.outputs) output.roll = rollOf(module, output.bytes);
  // The conversion knows its loop frame; the files only hint at it.
  if (status === 0) for (const output of result.outputs) output.roll.loopFrame = result.loopFrame;
  module._td_play_release();
  return result;
}

// A PSG file opened as it is: the roll of its one chip.
function open(module, name, bytes) {
  const result = { outputs: [{ name, bytes, roll: rollOf(module, bytes) }] };
  module._td_play_release();
  return result;
}

function buffersOf(result) {
  if (result.bytes) return [result.bytes.buffer];
  return result.outputs.flatMap((output) => [output.bytes.buffer, output.roll.registers.buffer]);
}

// Each job by its type, answered under its id.
const jobs = {
  convert: (module, { name, bytes, settings }) => convert(module, name, new Uint8Array(bytes), settings),
  open: (module, { name, bytes }) => open(module, name, new Uint8Array(bytes)),
  wav: (module, { chips, settings }) => wavOf(module, chips, settings),
};

async function answer(message) {
  const { id, type } = message;
  try {
    const result = jobs[type](await engine, message);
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

self.onmessage = (event) => {
  if (event.data.type === "play" || event.data.type === "more") play(event.data);
  else answer(event.data);
};
