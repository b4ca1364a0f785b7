// Two dumps compared on the page merge into one: d88merge's text as the
// native d88merge prints it, the merged image and the files cut from it byte
// for byte as the native programs write them, and a map that marks where
// each sector came from; a new comparison or a new run clears the merge.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  accessibilityViolations, compareWith, kNearTop, launch, nativeMerge, openPage, pageResults,
  rowInView, runPage, samples, scratch, testDisks,
} from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const kMergeButton = 'Merge the two dumps';

// Presses the button as a keyboard user would, or clicks it; waits for the
// merge.
async function merge(page, by = 'keyboard') {
  if (by === 'keyboard') await page.pressButton(kMergeButton);
  else await page.clickButton(kMergeButton);
  await page.waitFor(() => ['done', 'error'].includes(document.body.dataset.merge));
  return page.evaluate(() => document.body.dataset.merge);
}

// The map's merge marks: each marked cell's row, place and outcome; each
// sector of the merge a row tells of that has no cell.
function marks(page) {
  return page.evaluate(() => ({
    cells: page.map.rows.flatMap((row) => row.cells
      .map((cell, place) => (cell.merged ?
        `${row.track.index}:${place + 1}:${cell.merged.outcome}` : null))
      .filter((mark) => mark !== null)),
    elsewhere: page.map.rows.flatMap((row) => row.elsewhere
      .filter((s) => s.outcome).map((s) => s.name)),
  }));
}

// Each sector d88merge lists, as the map should mark it.
function expectedMarks(json, position = 1) {
  const image = json.merge.images.find((i) => i.position === position);
  return image.tracks.flatMap((track) => track.sectors
    .map((s) => `${track.index}:${s.sector}:${s.outcome}`)).sort();
}

// What the status line says of a merge that wrote its image.
function mergedStatus(names, native) {
  const cuts = (native.json.merge.cuts || []).map((cut) => `${cut.file}: ${cut.mergedText}`);
  return `${names}: ${native.json.merge.output} written: ${native.json.merge.text}` +
    `${cuts.length > 0 ? '; ' + cuts.join('; ') : ''} (d88merge exit status ${native.status}).`;
}

function downloadLabels(page) {
  return page.texts('#downloads li');
}

const kOutcomes = ['repaired', 'added', 'conflict', 'damaged'];

test('two dumps merge as d88merge merges them, into the files the program cuts from the merge',
  { timeout: 120_000 }, async (t) => {
    const { page, requests, errors } = await openPage(browser);
    t.after(() => page.close());
    assert.equal(await runPage(page, join(samples, 'damaged.d88'), 'marlrip'), 'done');
    const runLabels = await downloadLabels(page);
    const disabled = () => page.evaluate(() => document.getElementById('merge-button').disabled);
    assert.equal(await disabled(), true);
    assert.equal(await compareWith(page, join(samples, 'damaged-elsewhere.d88')), 'done');
    assert.equal(await disabled(), false);
    assert.equal(await page.evaluate(() => document.body.dataset.merge), undefined);

    assert.equal(await merge(page), 'done');
    const native = nativeMerge(samples, 'damaged.d88', 'damaged-elsewhere.d88', 'marlrip',
      t.after.bind(t));
    assert.equal(await page.text('#merge'), native.text);
    assert.equal(await page.text('#status-text'),
      mergedStatus('damaged.d88 and damaged-elsewhere.d88', native));
    assert.match(await page.text('#status-text'),
      /DRIVER: whole in the merged image; MUS00: whole in the merged image; MUS01: whole/);
    assert.equal(await disabled(), true);

    // The merged image first, then the files cut from it, each with what
    // d88merge says of it; every one byte for byte the native programs'.
    const shown = await pageResults(page);
    assert.deepEqual([...shown.files.keys()], ['damaged-merged.d88', 'DRIVER', 'MUS00', 'MUS01']);
    assert.ok(shown.files.get('damaged-merged.d88').equals(native.merged));
    for (const [name, bytes] of native.files) {
      assert.ok(shown.files.get(name).equals(bytes), name);
    }
    assert.equal(shown.files.size, native.files.size + 1);
    assert.equal(shown.zip.name, 'damaged-merged-marlrip.zip');
    const labels = await downloadLabels(page);
    assert.equal(labels[0], `damaged-merged.d88 (${native.merged.length.toLocaleString('en')} ` +
      `bytes): ${native.json.merge.text}`);
    for (const cut of native.json.merge.cuts) {
      const bytes = native.files.get(cut.file);
      assert.ok(labels.includes(`${cut.file} (${bytes.length.toLocaleString('en')} bytes): ` +
        `${cut.mergedText}`), labels.join('\n'));
    }

    // The map is the merged image's, marked where d88merge says; it opens on
    // the first track marked.
    await page.waitFor(() => page.map.rows.some((row) => row.cells.some((cell) => cell.merged)));
    assert.deepEqual((await marks(page)).cells.sort(), expectedMarks(native.json));
    assert.deepEqual(await page.evaluate(() =>
      [...document.querySelectorAll('#legend li')].map((li) => li.dataset.kind).slice(-4)), kOutcomes);
    assert.equal(await page.count('#legend li[data-kind="differs"]'), 0);
    const firstMarked = native.json.merge.images[0].tracks[0].index;
    assert.deepEqual(await rowInView(page, firstMarked), kNearTop);
    const [sector] = native.json.merge.images[0].tracks[0].sectors;
    const told = await page.evaluate(([index, at]) => {
      const row = page.map.rows.findIndex((r) => r.track.index === index);
      page.map.moveTo(row, at - 1);
      return document.getElementById('cell-info').textContent;
    }, [firstMarked, sector.sector]);
    assert.ok(told.includes(`${sector.name}: ${sector.text}.`), told);
    // The merged image drawn again keeps its marks; the merge was timed once.
    await page.evaluate(() => { document.getElementById('map').dataset.image = 'again'; });
    await page.select('#image', '1');
    await page.waitFor(() => document.getElementById('map').dataset.image === '1');
    assert.deepEqual((await marks(page)).cells.sort(), expectedMarks(native.json));
    assert.equal(await page.evaluate(() =>
      performance.getEntriesByName('d88rip: merge', 'measure').length), 1);
    assert.deepEqual(await accessibilityViolations(page), []);

    // Another comparison clears the merge: the run's own files and map again,
    // marked with what differs; merged again, the same as before.
    assert.equal(await compareWith(page, join(samples, 'damaged-elsewhere.d88')), 'done');
    assert.equal(await page.evaluate(() => document.body.dataset.merge), undefined);
    assert.equal(await page.text('#merge'), '');
    assert.deepEqual(await downloadLabels(page), runLabels);
    await page.waitFor(() => page.map.rows.some((row) => row.cells.some((cell) => cell.differs)));
    assert.deepEqual(await marks(page), { cells: [], elsewhere: [] });
    assert.equal(await page.count('#legend li[data-kind="repaired"]'), 0);
    assert.equal(await merge(page, 'mouse'), 'done');
    assert.deepEqual(await downloadLabels(page), labels);

    // So does the next run.
    assert.equal(await runPage(page, join(samples, 'damaged.d88')), 'done');
    await page.waitFor(() => page.map.rows.length > 0);
    assert.equal(await page.evaluate(() => document.body.dataset.merge), undefined);
    assert.equal(await page.text('#merge'), '');
    assert.equal(await disabled(), true);
    assert.deepEqual(await downloadLabels(page), runLabels);
    assert.deepEqual(await marks(page), { cells: [], elsewhere: [] });
    assert.deepEqual(requests, []);
    assert.deepEqual(errors, []);
  });

// Each outcome other than "agreed" has a mark of its own; a sector past the
// map's cells is told on its track's row.
test('the map marks every outcome of a merge, and sectors without cells on their rows',
  { timeout: 90_000 }, async (t) => {
    const { page, errors } = await openPage(browser);
    t.after(() => page.close());
    assert.equal(await runPage(page, join(testDisks, 'every-outcome.d88'), 'marlrip'), 'done');
    assert.equal(await compareWith(page, join(testDisks, 'every-outcome-other.d88')), 'done');
    assert.equal(await merge(page), 'done');
    const native = nativeMerge(testDisks, 'every-outcome.d88', 'every-outcome-other.d88',
      'marlrip', t.after.bind(t));
    assert.equal(native.status, 1);
    assert.equal(await page.text('#merge'), native.text);
    await page.waitFor(() => page.map.rows.some((row) => row.cells.some((cell) => cell.merged)));
    const shown = await marks(page);
    assert.deepEqual(shown.cells.sort(), expectedMarks(native.json));
    assert.deepEqual(shown.cells.map((mark) => mark.split(':')[2]).sort(), [...kOutcomes].sort());
    // Each outcome's frame is painted in its legend item's colour, each its own.
    const painted = await page.evaluate(() => {
      const { geometry: g, canvas, rows } = page.map;
      const scale = window.devicePixelRatio || 1;
      const colours = {};
      rows.forEach((row, y) => row.cells.forEach((cell, x) => {
        if (!cell.merged) return;
        // On the frame's left edge, halfway down the row.
        const [r, gr, b] = canvas.getContext('2d').getImageData(
          Math.floor((DiskMap.kLabel + x * g.cell + 1) * scale),
          Math.floor((y * g.row + g.row / 2) * scale), 1, 1).data;
        colours[cell.merged.outcome] = `rgb(${r}, ${gr}, ${b})`;
      }));
      return colours;
    });
    const swatches = await page.evaluate((kinds) => Object.fromEntries(kinds.map((kind) => [kind,
      getComputedStyle(document.querySelector(`#legend li[data-kind="${kind}"] .swatch`))
        .backgroundColor])), kOutcomes);
    assert.deepEqual(painted, swatches);
    assert.equal(new Set(Object.values(painted)).size, kOutcomes.length);
    assert.equal(await page.text('#status-text'),
      mergedStatus('every-outcome.d88 and every-outcome-other.d88', native));

    // The long track: its 1,030th sector and the one only the second holds
    // have no cell, and are told on the row in d88merge's words.
    assert.equal(await runPage(page, join(testDisks, 'long-track.d88'), 'marlrip'), 'done');
    assert.equal(await compareWith(page, join(testDisks, 'long-track-other.d88')), 'done');
    assert.equal(await merge(page), 'done');
    const long = nativeMerge(testDisks, 'long-track.d88', 'long-track-other.d88', 'marlrip',
      t.after.bind(t));
    const track = long.json.merge.images[0].tracks[0];
    assert.deepEqual(track.sectors.map((s) => s.sector), [1030, 1031]);
    await page.waitFor(() => page.map.rows.length > 0 && page.map.rows[0].elsewhere.length > 0);
    assert.deepEqual(await marks(page), { cells: [], elsewhere: track.sectors.map((s) => s.name) });
    const info = await page.evaluate(() => {
      page.map.moveTo(0, 0);
      return document.getElementById('cell-info').textContent;
    });
    for (const s of track.sectors) assert.ok(info.includes(`${s.name}: ${s.text}`), info);
    assert.deepEqual(errors, []);
  });

// A merge d88merge refuses says so as d88merge does, and leaves the run's
// files and map as they were.
test('a merge that writes nothing says why, and changes nothing else',
  { timeout: 60_000 }, async (t) => {
    // The first dump's merged image would be the second dump.
    const dir = scratch(t.after.bind(t));
    copyFileSync(join(samples, 'sample.d88'), join(dir, 'sample.d88'));
    copyFileSync(join(samples, 'damaged.d88'), join(dir, 'sample-merged.d88'));
    const { page, errors } = await openPage(browser);
    t.after(() => page.close());
    assert.equal(await runPage(page, join(dir, 'sample.d88'), 'marlrip'), 'done');
    const runLabels = await downloadLabels(page);
    assert.equal(await compareWith(page, join(dir, 'sample-merged.d88')), 'done');
    assert.equal(await merge(page), 'error');
    const native = nativeMerge(dir, 'sample.d88', 'sample-merged.d88', 'marlrip', t.after.bind(t));
    assert.equal(native.status, 2);
    assert.equal(native.merged, null);
    assert.equal(await page.text('#merge'), native.text);
    assert.equal(await page.text('#merge .err'),
      'd88merge: sample-merged.d88 is the dump sample-merged.d88: give -o another file\n');
    assert.equal(await page.text('#status-text'),
      'sample.d88 and sample-merged.d88 could not be merged (d88merge exit status 2).');
    assert.deepEqual(await downloadLabels(page), runLabels);
    assert.deepEqual(await marks(page), { cells: [], elsewhere: [] });
    assert.deepEqual(errors, []);
  });
