// The worker: converts one file per message with the WebAssembly converter,
// off the page's thread, so that a large file does not freeze the page.
// createTickdump comes from the converter's JavaScript, bundled before this.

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
    outputs.push({
      name: module.UTF8ToString(module._td_output_name(i)),
      bytes: module.HEAPU8.slice(data, data + module._td_output_size(i)),
    });
  }
  return outputs;
}

function convert(module, name, bytes) {
  report = [];
  const input = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, input);
  const namePointer = copyString(module, name);
  const started = performance.now();
  const status = module._td_convert(input, bytes.length, namePointer);
  const milliseconds = performance.now() - started;
  module._free(input);
  module._free(namePointer);
  const result = {
    status,
    report: report.slice(),
    outputs: outputsOf(module),
    histogram: histogramOf(module),
    framePeriod: module._td_frame_period(),
    milliseconds,
  };
  module._td_release();
  return result;
}

self.onmessage = async (event) => {
  const { id, name, bytes } = event.data;
  try {
    const result = convert(await engine, name, new Uint8Array(bytes));
    self.postMessage({ id, ...result }, result.outputs.map((output) => output.bytes.buffer));
  } catch (error) {
    // An aborted converter (out of memory, say) is of no further use.
    engine = startEngine();
    self.postMessage({ id, failure: String((error && error.message) || error) });
  }
};
