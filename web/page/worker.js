// The page's worker: runs the WebAssembly build of the reader, the report
// and d88cut on each file the page hands it, so that the page never waits.
// The page starts it from this function's source (page.js), since a page
// opened from file:// may start no worker from a file.
function d88cutWorker(createD88cut) {
  'use strict';
  // Without fetch the module takes its WebAssembly straight from the data:
  // address in its own script, and nothing here can make a request.
  self.fetch = undefined;
  const ready = createD88cut({ pageFiles: new Map() });

  // A message is { id, name, file }: file a File or Blob, read in slices,
  // or a Uint8Array unpacked from a zip.
  self.onmessage = async (event) => {
    const { id, name, file } = event.data;
    const module = await ready;
    const reads = { count: 0, bytes: 0 };
    module.onPageRead = (bytes) => { reads.count += 1; reads.bytes += bytes; };
    module.result = { report: '', lines: new Uint8Array(0), files: [] };
    module.pageFiles.set(name, file);
    let status;
    const started = performance.now();
    try {
      status = module.ccall('ExamineFile', 'number', ['string'], [name]);
    } catch (error) {
      // The module is not to be trusted after an abort: the page starts a new worker.
      self.postMessage({ id, failure: String(error) });
      return;
    } finally {
      module.pageFiles.delete(name);
    }
    const took = performance.now() - started;
    const { report, lines, files } = module.result;
    self.postMessage({ id, status, report, lines, files, reads, took, memory: module.HEAP8.length },
                     [lines.buffer, ...files.map((f) => f.bytes.buffer)]);
  };
}
