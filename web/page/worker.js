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

  // A message is { id, name, file, languages }: file a File or Blob, read
  // in slices, or a Uint8Array unpacked from a zip; d88cut's lines come in
  // each of the languages, the first with the report and the files. The
  // file goes to the WebAssembly under a key of the message's (its name may
  // hold anything, a NUL too); the name only names it, and a NUL, which no
  // C string holds, shows as U+FFFD.
  self.onmessage = async (event) => {
    const { id, name, file, languages } = event.data;
    const module = await ready;
    const reads = { count: 0, bytes: 0 };
    module.onPageRead = (bytes) => { reads.count += 1; reads.bytes += bytes; };
    module.result = { report: '', lines: {}, files: [] };
    const key = `page-file-${id}`;
    const shownName = name.replace(/\0/g, '\ufffd');
    module.pageFiles.set(key, file);
    let status;
    const started = performance.now();
    try {
      const [first, ...others] = languages;
      status = module.ccall('ExamineFile', 'number', ['string', 'string', 'string'], [key, shownName, first]);
      for (const language of others) module.ccall('CutLines', null, ['string', 'string', 'string'], [key, shownName, language]);
    } catch (error) {
      // The module is not to be trusted after an abort: the page starts a new worker.
      self.postMessage({ id, failure: String(error) });
      return;
    } finally {
      module.pageFiles.delete(key);
    }
    const took = performance.now() - started;
    const { report, lines, files } = module.result;
    self.postMessage({ id, status, report, lines, files, reads, took, memory: module.HEAP8.length },
                     files.map((f) => f.bytes.buffer));
  };
}
