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

// The registers after each frame (16 bytes a frame) and the loop frame.
function rollOf(module, bytes) {
  return withChips(module, [bytes], (pointer, size) => {
    const loopFrame = module._td_play_loop_frame(pointer, size);
    const data = module._td_play_registers(pointer, size);
    const registers = module.HEAPU8.slice(data, data + 16 * module._td_play_register_frames());
    return { registers, loopFrame };
  });
}

// Timed: the rendering alone, without the copies in and out.
function wavOf(module, chips, { clock, rate, sampleRate, muted }) {
  let milliseconds = 0;
  const bytes = withChips(module, chips, (...files) => {
    const started = performance.now();
    const data = module._td_play_wav(...files, clock, rate, sampleRate, 1, muted);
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

function startPlayback(module, message) {
  session = message.session;
  const { clock, rate, sampleRate, repeat, muted } = message.settings;
  withChips(module, message.chips, (...files) => module._td_play_load(...files, clock, rate, sampleRate, 1, repeat ? 1 : 0, muted));
  module._td_play_seek(message.frame);
  chunkFrames = message.chunkFrames;
  sendChunk(module);
}

function sendChunk(module) {
  const seconds = module._td_play_position();
  const data = module._td_play_render(chunkFrames);
  const rendered = module._td_play_rendered();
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
// UTF-8 with its terminating zero); the report as it prints it.
async function convert(module, file) {
  report = [];
  let status = 1;
  let milliseconds = 0;
  let input = 0;
  let name = 0;
  try {
    input = allocate(module, file.size);
    await readInto(module, file, input);
    const nameBytes = new TextEncoder().encode(`${file.name}\0`);
    name = allocate(module, nameBytes.length);
    module.HEAPU8.set(nameBytes, name);
    const started = performance.now();
    status = module._td_convert(input, file.size, name);
    milliseconds = performance.now() - started;
  } catch (error) {
    if (error instanceof OutOfMemory) module._td_report_out_of_memory();
    else if (error instanceof DOMException) report.push(`cannot read ${file.name}: ${error.message}`);
    else throw error;
  } finally {
    if (input) module._free(input);
    if (name) module._free(name);
  }
  const result = {
    status,
    report: report.slice(),
    outputs: outputsOf(module),
    histogram: histogramOf(module),
    framePeriod: module._td_frame_period(),
    clock: module._td_clock(),
    namedFrom: module.UTF8ToString(module._td_outputs_named_from()),
    milliseconds,
  };
  module._td_release();
  for (const output of result.outputs) output.roll = rollOf(module, output.bytes);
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
  convert: (module, { file }) => convert(module, file),
  open: async (module, { file }) => open(module, file.name, new Uint8Array(await file.arrayBuffer())),
  wav: (module, { chips, settings }) => wavOf(module, chips, settings),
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

self.onmessage = (event) => {
  if (event.data.type === "play" || event.data.type === "more") play(event.data);
  else answer(event.data);
};
