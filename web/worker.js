// The page's worker: reads the chosen file, runs the programs' own code on it
// (a fresh module instance for every run, as a fresh process would be) and
// sends back what each run printed, the files it wrote and d88info's report.
// It holds the report of the image the map shows (the run's file, or the
// merge of it with another dump) so that the page can ask for one image at a
// time.
/* global createD88rip, fflate */
'use strict';

let compiled = null;  // the module's code, compiled once: a promise
let report = null;    // d88info's JSON document of the file the map shows
let first = null;     // the last run's file, its name and bytes, and report
let second = null;    // the dump it was last compared with: its name and bytes
let current = 0;      // the run whose results are wanted
let compared = 0;     // the comparison whose dumps are wanted

// What a run printed, in order: a segment for each stretch of one stream.
class Printed {
  constructor() {
    this.segments = [];
    this.stream = null;
    this.buffer = new Uint8Array(1 << 12);
    this.length = 0;
  }

  put(stream, byte) {
    if (byte === null) return;
    if (stream !== this.stream) {
      this.end();
      this.stream = stream;
    }
    if (this.length === this.buffer.length) {
      const larger = new Uint8Array(this.buffer.length * 2);
      larger.set(this.buffer);
      this.buffer = larger;
    }
    this.buffer[this.length++] = byte;  // emscripten hands over signed bytes
  }

  end() {
    if (this.length > 0) this.segments.push({ stream: this.stream, bytes: this.buffer.slice(0, this.length) });
    this.length = 0;
  }

  // Everything one stream printed.
  bytes(stream) {
    const parts = this.segments.filter((p) => p.stream === stream).map((p) => p.bytes);
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  }
}

// One run of the module: the program's command line after its name, with
// each input file at /in/NAME and /out as the folder programs write into.
async function runModule(program, args, inputs, cwd) {
  const code = await compiled;
  const printed = new Printed();
  let status = null;
  // emscripten's loader waits for ever on an instance that never comes.
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  const instance = await Promise.race([failure, createD88rip({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(code, imports).then((i) => receive(i, code), failed);
      return {};
    },
    stdin: () => null,
    stdout: (byte) => printed.put('out', byte),
    stderr: (byte) => printed.put('err', byte),
    print: () => {},
    printErr: () => {},
    onExit: (exitStatus) => { status = exitStatus; },
  })]);
  const FS = instance.FS;
  FS.mkdir('/in');
  FS.mkdir('/out');
  // The module only reads the files: every run shares the one copy.
  for (const input of inputs) {
    const path = '/in/' + input.name;
    const folder = path.slice(0, path.lastIndexOf('/'));
    if (folder !== '/in') FS.mkdirTree(folder);
    FS.writeFile(path, input.bytes, { canOwn: true });
  }
  FS.chdir(cwd);
  try {
    const returned = instance.callMain([program, ...args]);
    if (status === null) status = returned;
  } catch (e) {
    throw outOfMemory(e) ? new PageError('memory') : e;
  }
  printed.end();
  const files = [];
  for (const name of FS.readdir('/out')) {
    if (name === '.' || name === '..') continue;
    files.push({ name, bytes: FS.readFile('/out/' + name) });
  }
  // What the run wrote elsewhere, by its path from `cwd`.
  const written = (path) => FS.readFile(path);
  return { printed, status, files, written };
}

// d88info's whole report on a file at /in, with what the program's cuts find.
// d88info is given bare names after "--", so that no name is taken as an
// option.
async function reportOn(input, cutter, id) {
  const json = await runModule('d88info', ['--json', '--tracks', '--cuts', cutter, '--', input.name],
    [input], '/in');
  if (id !== current) throw new PageError('superseded');
  return JSON.parse(new TextDecoder().decode(json.printed.bytes('out'))).files[0];
}

// The JSON document a run wrote into /out beside its text, or null where it
// wrote none.
function documentOf(run, name) {
  const json = run.files.find((f) => f.name === name);
  return json && json.bytes.length > 0 ? JSON.parse(new TextDecoder().decode(json.bytes)) : null;
}

// The files a cut wrote, with all of them in one zip where there are any.
function withZip(files) {
  const zipped = {};
  for (const f of files) zipped[f.name] = f.bytes;
  return { files, zip: files.length > 0 ? fflate.zipSync(zipped) : null };
}

// What the image list says of each image the report holds.
function imagesOf(found) {
  return (found.images || []).map((image) => ({
    position: image.position, mediaName: image.mediaName, nameBytes: image.nameBytes,
    verdict: image.verdict, tracks: image.tracks.length,
  }));
}

class PageError extends Error {
  constructor(kind) {
    super(kind);
    this.kind = kind;
  }
}

// What the browser and emscripten say when memory runs out; a module's other
// faults ("memory access out of bounds" among them) are failed runs.
function outOfMemory(e) {
  return e instanceof RangeError ||
    /\bOOM\b|Cannot enlarge memory|Out of memory/i.test(String(e && e.message || e));
}

// Reads the file in pieces, telling the page how far it got at the stage.
async function readFile(file, id, stage) {
  const bytes = new Uint8Array(file.size);
  const reader = file.stream().getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (id !== current) throw new PageError('superseded');
    if (at + value.length > bytes.length) throw new Error('the file grew while it was read');
    bytes.set(value, at);
    at += value.length;
    postMessage({ type: 'progress', id, stage, done: at, total: file.size });
  }
  return bytes;
}

async function run({ id, file, program }) {
  current = id;
  report = null;
  const stage = (name, done, total) => postMessage({ type: 'progress', id, stage: name, done, total });
  first = null;
  second = null;
  const input = { name: file.name, bytes: await readFile(file, id, 'reading') };
  const name = input.name;
  // Recognising the disks may make mapping unneeded.
  const steps = program === 'auto' ? 5 : 4;
  let step = 0;
  const next = (what) => {
    if (id !== current) throw new PageError('superseded');
    stage(what, step++, steps);
  };
  // The program for the file, unless one was chosen: quenrip's report tells
  // whether it holds the program or the campaign disk, and serves as the map
  // when it does.
  let recognised = false;
  if (program === 'auto') {
    next('recognising');
    const quenrip = await reportOn(input, 'quenrip', id);
    recognised = (quenrip.images || []).some(
      (image) => image.verdict === 'program' || image.verdict === 'campaign');
    program = recognised ? 'quenrip' : 'marlrip';
    if (recognised) report = quenrip;
  }
  next(program);
  const cut = await runModule(program, ['/in/' + name], [input], '/out');
  next('explaining');
  const diagnosis = await runModule('d88info', ['--cuts', program, '--', name], [input], '/in');
  next('listing');
  const listing = await runModule('d88info', ['--', name], [input], '/in');
  if (report === null) {
    next('mapping');
    report = await reportOn(input, program, id);
  }

  first = { ...input, report };
  postMessage({
    type: 'result', id, program, recognised,
    messages: cut.printed.segments, status: cut.status, ...withZip(cut.files),
    diagnosis: diagnosis.printed.bytes('out'), diagnosisErrors: diagnosis.printed.bytes('err'),
    listing: listing.printed.bytes('out'), listingErrors: listing.printed.bytes('err'),
    images: imagesOf(report), cuts: report.cuts || [],
  });
}

// d88info's comparison of the last run's file with another dump, with the
// run's program's cuts: its text as printed, and its JSON for the map, both
// of one comparison. A second file of the same name is put in a folder of its
// own.
async function compare({ id, compareId, file, program }) {
  if (id !== current || first === null) return;
  compared = compareId;
  // The map shows the run's file again, not a merge of it with another dump.
  report = first.report;
  second = null;
  const bytes = await readFile(file, id, 'reading-other');
  const other = { name: file.name === first.name ? `second/${file.name}` : file.name, bytes };
  const args = ['--compare', '--cuts', program, '--', first.name, other.name];
  const run = await runModule('d88info-compare', args, [first, other], '/in');
  if (id !== current || compareId !== compared) return;
  second = other;
  const parsed = run.status === 2 ? null : documentOf(run, 'comparison.json');
  postMessage({
    type: 'comparison', id, compareId, status: run.status,
    text: run.printed.bytes('out'), errors: run.printed.bytes('err'),
    comparison: parsed && parsed.comparison,
  });
}

// d88merge's merge of the run's file with the dump it was last compared with,
// and the run's program's cuts from the merged image: d88merge's text as
// printed and its JSON, the merged file (written beside the first, named as
// d88merge names it), the files cut from it and d88info's report of it, which
// the map then shows.
async function merge({ id, compareId, program }) {
  const wanted = () => id === current && compareId === compared;
  if (!wanted() || second === null) return;
  const stage = (name, done) => {
    if (!wanted()) throw new PageError('superseded');
    postMessage({ type: 'progress', id, stage: name, done, total: 3 });
  };
  stage('merging', 0);
  const args = ['--cuts', program, '--', first.name, second.name];
  const run = await runModule('d88merge', args, [first, second], '/in');
  if (!wanted()) return;
  const json = documentOf(run, 'merge.json');
  const parsed = json && json.merge;
  const done = {
    type: 'merge', id, compareId, status: run.status,
    text: run.printed.bytes('out'), errors: run.printed.bytes('err'), merge: parsed,
  };
  if (!parsed || parsed.output === null) {
    postMessage(done);
    return;
  }
  const merged = { name: parsed.output, bytes: run.written(parsed.output) };
  stage(program, 1);
  const cut = await runModule(program, ['/in/' + merged.name], [merged], '/out');
  stage('mapping', 2);
  const mergedReport = await reportOn(merged, program, id);
  if (!wanted()) return;
  report = mergedReport;
  postMessage({
    ...done, merged, ...withZip(cut.files), images: imagesOf(report), cuts: report.cuts || [],
  });
}

// One image's tracks, each with its sectors as one flat Int32Array of the
// numbers the map shows (kSectorFields), handed over without a copy.
const kSectorFields = ['c', 'h', 'r', 'n', 'deleted', 'status', 'dataSize'];
function image({ id, position }) {
  if (id !== current || report === null) return;
  const found = report.images.find((i) => i.position === position);
  if (!found) return;
  const transfer = [];
  const tracks = found.tracks.map((t) => {
    const sectors = new Int32Array(t.sectors.length * kSectorFields.length);
    t.sectors.forEach((s, i) => {
      kSectorFields.forEach((field, j) => { sectors[i * kSectorFields.length + j] = s[field]; });
    });
    transfer.push(sectors.buffer);
    return { index: t.index, name: t.name, unusual: t.unusual, problems: t.problems, sectors };
  });
  postMessage({ type: 'image', id, position, tracks, sectorFields: kSectorFields }, transfer);
}

onmessage = async ({ data }) => {
  try {
    if (data.type === 'code') {
      compiled = WebAssembly.compile(data.bytes);
      compiled.catch(() => {});  // told with the first run
    } else if (data.type === 'run') {
      await run(data);
    } else if (data.type === 'image') {
      image(data);
    } else if (data.type === 'compare') {
      await compare(data);
    } else if (data.type === 'merge') {
      await merge(data);
    }
  } catch (e) {
    if (e instanceof PageError && e.kind === 'superseded') return;
    const kErrors = { compare: 'compare-error', merge: 'merge-error' };
    postMessage({
      type: kErrors[data.type] || 'error', id: data.id,
      compareId: data.compareId,
      kind: e instanceof PageError ? e.kind : outOfMemory(e) ? 'memory' : 'failed',
      message: String(e && e.message || e),
    });
  }
};
