// The page: takes a D88 file, hands it to the worker, which runs the
// programs' own code, and shows what came back. Nothing here cuts, recognises
// or diagnoses: the words and the numbers are the programs'.
/* global DiskMap */
'use strict';

// The largest file the page takes on; the console programs have no such limit.
const kMaxFileSize = 256 * 1024 * 1024;

const $ = (id) => document.getElementById(id);
const shiftJis = new TextDecoder('shift_jis');
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

// d88info prints the file's path as it was given (UTF-8 here) and a disk's
// name as it is stored (Shift-JIS, mostly): each line is read as UTF-8 when it
// is UTF-8, else as Shift-JIS.
function decodeLines(bytes) {
  let text = '';
  for (let start = 0; start < bytes.length;) {
    const newline = bytes.indexOf(10, start);
    const end = newline < 0 ? bytes.length : newline + 1;
    const line = bytes.subarray(start, end);
    try {
      text += strictUtf8.decode(line);
    } catch {
      text += shiftJis.decode(line);
    }
    start = end;
  }
  return text;
}

const page = {
  worker: null,
  run: 0,              // the number of the run whose results are shown
  file: null,          // the file of that run
  program: null,       // the program that run ran
  compareRun: 0,       // the number of the comparison whose results are shown
  comparison: null,    // d88info's comparison of that run's file with another dump
  compareWith: null,   // the other dump
  measureComparison: false,  // whether the map is yet to show the comparison
  result: null,        // what the run sent: its files and images, which a merge's replace
  merge: null,         // d88merge's report of the merge of the two dumps, once shown
  measureMerge: false,  // whether the map is yet to show the merge
  urls: [],            // the download links' object URLs, released with them
  map: new DiskMap($('map'), $('cell-info')),
  cuts: [],
};

// The module's code, compiled in each worker.
const moduleCode = Uint8Array.from(atob($('module-code').textContent.trim()), (c) => c.charCodeAt(0));
const workerUrl = URL.createObjectURL(
  new Blob([$('worker-code').textContent], { type: 'text/javascript' }));

// A fresh worker, at the start and for the run after a failed one: a module
// that ran out of memory takes nothing of it to the next file.
function startWorker() {
  if (page.worker) page.worker.terminate();
  page.worker = new Worker(workerUrl);
  page.worker.onmessage = ({ data }) => {
    if (data.id !== page.run) return;  // a run that was replaced by a newer one
    if (data.type === 'progress') showProgress(data);
    else if (data.type === 'result') showResult(data);
    else if (data.type === 'image') drawImage(data);
    else if (data.type === 'error') fail(failureText(data));
    else if (data.compareId !== page.compareRun) return;  // a comparison replaced by a newer one
    else if (data.type === 'comparison') showComparison(data);
    else if (data.type === 'compare-error') {
      failStep('compare', `${comparedNames()}: the comparison failed: ${data.message}`);
    } else if (data.type === 'merge') showMerge(data);
    else if (data.type === 'merge-error') {
      failStep('merge', `${comparedNames()}: the merge failed: ${data.message}`);
    }
  };
  page.worker.onerror = (event) => {
    event.preventDefault();
    fail(aboutTheFile('the page could not run the programs: ' +
      (event.message || 'the worker stopped') + '.'));
  };
  page.worker.postMessage({ type: 'code', bytes: moduleCode });
}

// A message about the run, led by the name of its file.
function aboutTheFile(text) {
  return page.file ? `${page.file.name}: ${text}` : text[0].toUpperCase() + text.slice(1);
}

function setState(state) {
  document.body.dataset.state = state;
  // Another dump is compared with the file of a run that is done.
  $('compare-file').disabled = state !== 'done';
}

function status(text, progress) {
  $('status-text').textContent = text;
  const bar = $('progress');
  bar.hidden = progress === undefined;
  if (progress) {
    bar.max = progress.total || 1;
    bar.value = progress.done;
  } else if (progress === null) {
    bar.removeAttribute('value');
  }
}

function chosenProgram() {
  return document.querySelector('input[name="program"]:checked').value;
}

function choose(program) {
  document.querySelector(`input[name="program"][value="${program}"]`).checked = true;
}

// The list of files, the image list, the legend and the stops: those of a
// file the run's program cut.
function clearFiles() {
  for (const url of page.urls) URL.revokeObjectURL(url);
  page.urls = [];
  page.cuts = [];
  for (const id of ['downloads', 'image', 'legend', 'stops']) $(id).replaceChildren();
}

function clearResults() {
  clearFiles();
  page.result = null;
  $('results').hidden = true;
  for (const id of ['messages', 'diagnosis', 'listing']) $(id).replaceChildren();
  $('program-note').textContent = '';
  page.map.clear();
  clearComparison();
}

function clearComparison() {
  page.compareRun += 1;
  page.comparison = null;
  delete document.body.dataset.compare;
  showPrinted('comparison', null);
  clearMerge();
}

function clearMerge() {
  page.merge = null;
  delete document.body.dataset.merge;
  showPrinted('merge', null);
  $('merge-button').disabled = true;
}

// The files chosen or dropped together, as one D88 file: their bytes one
// after another in the order given, as `copy /b a.d88+b.d88` joins them,
// named so.
function oneFile(files) {
  if (files.length === 1) return files[0];
  const joined = new File([...files], [...files].map((f) => f.name).join('+'));
  joined.joinedFrom = [...files].map((f) => f.name);
  return joined;
}

// Starts a run of the chosen program, or of the one the file calls for.
function start(file, program) {
  // A run still going is dropped with its worker; a failed one leaves none.
  if (['running', 'error'].includes(document.body.dataset.state)) startWorker();
  clearResults();
  page.run += 1;
  document.body.dataset.run = page.run;
  page.file = file;
  $('chosen-file').textContent = file.joinedFrom ?
    `Files ${file.joinedFrom.join(', ')}, joined into one in this order: ${file.name}` :
    `File: ${file.name}`;
  if (file.size > kMaxFileSize) {
    fail(`${file.name} is ${file.size.toLocaleString('en')} bytes: the page takes files of up to ` +
      `${kMaxFileSize / 1024 / 1024} MiB. The console programs take any size.`);
    return;
  }
  setState('running');
  performance.mark('d88rip: run');
  status(`Reading ${file.name}`, null);
  page.worker.postMessage({ type: 'run', id: page.run, file, program });
}

const kStages = {
  reading: 'Reading the file',
  'reading-other': 'Reading the other dump',
  recognising: 'Looking for the program and campaign disks',
  marlrip: 'Running marlrip',
  quenrip: 'Running quenrip',
  explaining: 'Explaining the cuts',
  listing: 'Listing the images',
  mapping: 'Mapping the disk',
  merging: 'Merging the two dumps',
};

function showProgress({ stage, done, total }) {
  status(`${kStages[stage]}…`, { done, total });
}

function failureText({ kind, message }) {
  if (kind === 'memory') {
    return `${page.file.name} needs more memory than this browser gives the page. ` +
      'The console programs read it without that limit.';
  }
  return aboutTheFile(`the run failed: ${message}`);
}

function fail(text) {
  status(text);
  setState('error');
}

function appendText(parent, text, className) {
  const span = document.createElement('span');
  if (className) span.className = className;
  span.textContent = text;
  parent.append(span);
}

// A link to download the bytes, at the end of the list or, with `first`, at
// its start.
function download(name, bytes, label, first = false) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  page.urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = label;
  const item = document.createElement('li');
  item.append(link);
  if (first) $('downloads').prepend(item);
  else $('downloads').append(item);
}

function baseName(fileName) {
  return fileName.replace(/\.[^.]*$/, '') || fileName;
}

function sizeText(bytes) {
  return `${bytes.length.toLocaleString('en')} bytes`;
}

// The files the program cut from a file, its images and its cuts' legend;
// `said` gives what is said of a file beyond its name and size, if anything.
function showFiles({ files, zip, images, cuts }, from, said = () => '') {
  clearFiles();
  for (const f of files) download(f.name, f.bytes, `${f.name} (${sizeText(f.bytes)})${said(f)}`);
  if (zip) {
    download(`${baseName(from)}-${page.program}.zip`, zip, `All ${files.length} files in one zip`);
  }
  if (files.length === 0) {
    const item = document.createElement('li');
    item.textContent = `${page.program} wrote no file.`;
    $('downloads').append(item);
  }
  page.cuts = cuts;
  showImages(images, cuts);
}

function showResult(result) {
  choose(result.program);
  page.program = result.program;
  page.result = result;
  if (result.recognised) {
    $('program-note').textContent = 'quenrip was chosen: the file holds its program or campaign disk.';
  }
  for (const segment of result.messages) {
    appendText($('messages'), shiftJis.decode(segment.bytes), segment.stream);
  }
  showFiles(result, page.file.name);
  appendText($('diagnosis'), decodeLines(result.diagnosis));
  appendText($('diagnosis'), decodeLines(result.diagnosisErrors), 'err');
  appendText($('listing'), decodeLines(result.listing));
  appendText($('listing'), decodeLines(result.listingErrors), 'err');
  $('results').hidden = false;
  status(aboutTheFile(`${result.program} finished with exit status ${result.status}.`));
  setState('done');
  performance.measure('d88rip: run', 'd88rip: run');
}

// Compares the run's file with another dump, with the run's program's cuts.
function startComparison(file) {
  if (document.body.dataset.state !== 'done') return;
  // The run's own files and map come back in place of a merge's.
  const merged = page.merge !== null;
  clearComparison();
  document.body.dataset.compare = 'running';
  page.compareWith = file;
  performance.mark('d88rip: comparison');
  page.measureComparison = true;
  status(`Comparing ${page.file.name} with ${file.name}`, null);
  page.worker.postMessage({
    type: 'compare', id: page.run, compareId: page.compareRun, file, program: page.program,
  });
  // After the worker has turned back to the run's file.
  if (merged) showFiles(page.result, page.file.name);
}

function comparedNames() {
  return `${page.file.name} and ${page.compareWith.name}`;
}

// What a comparison or a merge printed, in the element of that id, shown in
// its box; with null, the box emptied and hidden.
function showPrinted(id, printed) {
  $(id).replaceChildren();
  $(`${id}-box`).hidden = printed === null;
  if (printed === null) return;
  appendText($(id), decodeLines(printed.text));
  appendText($(id), decodeLines(printed.errors), 'err');
}

// A comparison or a merge that failed: the status says why.
function failStep(step, text) {
  status(text);
  document.body.dataset[step] = 'error';
}

function showComparison({ status: exit, text, errors, comparison }) {
  showPrinted('comparison', { text, errors });
  const names = comparedNames();
  if (!comparison) {
    failStep('compare', `${names} could not be compared (d88info exit status ${exit}).`);
    return;
  }
  page.comparison = comparison;
  DiskMap.legend($('legend'), page.cuts, 'compared');
  askForImage();
  status(`${names}: ${comparison.same ? 'the same' : 'they differ'} (d88info exit status ${exit}).`);
  document.body.dataset.compare = 'done';
  $('merge-button').disabled = false;
}

// Merges the run's file with the dump it was compared with, and cuts the
// run's program's files again from the merged image.
function startMerge() {
  if (document.body.dataset.compare !== 'done' || document.body.dataset.merge) return;
  document.body.dataset.merge = 'running';
  $('merge-button').disabled = true;
  performance.mark('d88rip: merge');
  page.measureMerge = true;
  status(`Merging ${comparedNames()}`, null);
  page.worker.postMessage({
    type: 'merge', id: page.run, compareId: page.compareRun, program: page.program,
  });
}

// d88merge's text; where it wrote the merged image, that image in place of
// the run's file: its download and the files cut from it, each with what
// d88merge says of it, and its map with where each sector came from.
function showMerge({ status: exit, text, errors, merge, merged, files, zip, images, cuts }) {
  showPrinted('merge', { text, errors });
  const names = comparedNames();
  if (!merged) {
    failStep('merge', `${names} could not be merged (d88merge exit status ${exit}).`);
    return;
  }
  page.merge = merge;
  const health = new Map((merge.cuts || []).map((cut) => [cut.file, cut.mergedText]));
  showFiles({ files, zip, images, cuts }, merged.name,
    (f) => (health.has(f.name) ? `: ${health.get(f.name)}` : ''));
  download(merged.name, merged.bytes, `${merged.name} (${sizeText(merged.bytes)}): ${merge.text}`,
    true);
  DiskMap.legend($('legend'), cuts, 'merged');
  const whole = (merge.cuts || []).map((cut) => `${cut.file}: ${cut.mergedText}`);
  status(`${names}: ${merged.name} written: ${merge.text}` +
    `${whole.length > 0 ? '; ' + whole.join('; ') : ''} (d88merge exit status ${exit}).`);
  document.body.dataset.merge = 'done';
}

function showImages(images, cuts) {
  const select = $('image');
  for (const image of images) {
    const option = document.createElement('option');
    option.value = image.position;
    const name = shiftJis.decode(hexBytes(image.nameBytes)).replace(/[\0-\x1f]/g, '');
    option.textContent = `${image.position}: ${name || '(no name)'} (${image.mediaName}, ` +
      `${image.tracks} tracks${image.verdict ? ', ' + image.verdict : ''})`;
    select.append(option);
  }
  DiskMap.legend($('legend'), cuts, false);
  DiskMap.stops($('stops'), cuts);
  if (images.length === 0) return;
  // The image the cuts read, else the first.
  const first = cuts.length > 0 ? cuts[0].image : images[0].position;
  select.value = images.some((i) => i.position === first) ? first : images[0].position;
  askForImage();
}

function hexBytes(hex) {
  return Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
}

// The user timings a benchmark reads: from choosing a file to its downloads,
// from choosing another dump to the map marked with what differs, and from
// asking for the merge to the map marked with where sectors came from.
function drawImage(image) {
  page.map.draw(image, page.cuts, page.merge ? { merge: page.merge } :
    { comparison: page.comparison });
  if (page.comparison && page.measureComparison) {
    page.measureComparison = false;
    performance.measure('d88rip: comparison', 'd88rip: comparison');
  }
  if (page.merge && page.measureMerge) {
    page.measureMerge = false;
    performance.measure('d88rip: merge', 'd88rip: merge');
  }
}

function askForImage() {
  page.worker.postMessage({ type: 'image', id: page.run, position: Number($('image').value) });
}

$('image').addEventListener('change', askForImage);
$('merge-button').addEventListener('click', startMerge);
$('compare-file').addEventListener('change', () => {
  const file = $('compare-file').files[0];
  $('compare-file').value = '';
  if (file) startComparison(file);
});
$('file').addEventListener('change', () => {
  const files = [...$('file').files];
  // Emptied, so that choosing the same file again runs it again.
  $('file').value = '';
  if (files.length > 0) start(oneFile(files), 'auto');
});
for (const radio of document.querySelectorAll('input[name="program"]')) {
  radio.addEventListener('change', () => {
    if (page.file) start(page.file, chosenProgram());
  });
}

const dropZone = document.documentElement;
dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
dropZone.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const files = [...event.dataTransfer.files];
  if (files.length > 0) start(oneFile(files), 'auto');
});

startWorker();
