// Another dump beside the first: the page's comparison says what the native
// d88info --compare --cuts says, marks on the map what differs, and is gone
// with the next run.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  accessibilityViolations, compareWith, kNearTop, launch, nativeComparison, nativeResults, openPage,
  rowInView, runPage, samples, scratch, testDisks,
} from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// The map's marks: each differing cell's row and place; each row's words
// for its track as a whole; each sector a row tells of that has no cell.
function marks(page) {
  return page.evaluate(() => ({
    cells: page.map.rows.flatMap((row) => row.cells
      .map((cell, place) => (cell.differs ? `${row.track.index}:${place + 1}` : null))
      .filter((mark) => mark !== null)),
    tracks: page.map.rows.filter((row) => row.compared && row.compared.text)
      .map((row) => `${row.track.index}:${row.compared.text}`),
    elsewhere: page.map.rows.flatMap((row) => row.elsewhere.map((s) => s.name)),
  }));
}
const kNoMarks = { cells: [], tracks: [], elsewhere: [] };

test('a second dump is compared as d88info compares them, and marked on the map',
  { timeout: 90_000 }, async (t) => {
    const { page, requests, errors } = await openPage(browser);
    t.after(() => page.close());
    // An accessibility audit finds nothing before a run, after it, and after
    // a comparison.
    assert.deepEqual(await accessibilityViolations(page), []);
    assert.equal(await page.evaluate(() => document.getElementById('compare-file').disabled), true);
    assert.equal(await runPage(page, join(samples, 'sample.d88'), 'marlrip'), 'done');
    assert.deepEqual(await accessibilityViolations(page), []);
    assert.equal(await page.evaluate(() => document.getElementById('compare-file').disabled), false);
    assert.equal(await page.count('#legend li[data-kind="differs"]'), 0);

    assert.equal(await compareWith(page, join(samples, 'damaged.d88')), 'done');
    const native = nativeComparison(samples, 'sample.d88', 'damaged.d88', 'marlrip');
    assert.equal(await page.text('#comparison'), native.text);
    assert.equal(await page.text('#status-text'),
      `sample.d88 and damaged.d88: they differ (d88info exit status ${native.status}).`);
    assert.equal(await page.count('#legend li[data-kind="differs"]'), 1);

    // Every sector the first dump holds that differs, at its place; every
    // track only one dump holds, on its row, in d88info's words.
    await page.waitFor(() => page.map.rows.some((row) => row.cells.some((cell) => cell.differs)));
    const image = native.json.comparison.images.find((i) => i.position === 1);
    const expected = image.tracks.flatMap((track) => track.sectors
      .filter((s) => s.firstSector).map((s) => `${track.index}:${s.firstSector}`));
    const shown = await marks(page);
    assert.deepEqual(shown.cells.sort(), expected.sort());
    assert.deepEqual(shown.tracks, image.tracks.filter((track) => track.text)
      .map((track) => `${track.index}:${track.text}`));
    assert.ok(shown.tracks.length > 0 && shown.cells.length > 0);
    // The map opens on the first track marked, not where the run left it.
    const firstMarked = Math.min(...image.tracks.map((track) => track.index));
    assert.notEqual(firstMarked, 45);
    assert.deepEqual(await rowInView(page, firstMarked), kNearTop);

    // A differing cell tells what differs, with both values.
    const [track, place] = shown.cells[0].split(':').map(Number);
    const told = await page.evaluate(([index, at]) => {
      const row = page.map.rows.findIndex((r) => r.track.index === index);
      page.map.moveTo(row, at - 1);
      return document.getElementById('cell-info').textContent;
    }, [track, place]);
    const sector = image.tracks.find((tr) => tr.index === track).sectors
      .find((s) => s.firstSector === place);
    assert.ok(told.includes(`${sector.name}: ${sector.text}.`), told);
    assert.deepEqual(await accessibilityViolations(page), []);

    // The image drawn again keeps its marks; the page timed the comparison
    // once, up to the first map that showed it.
    await page.evaluate(() => { document.getElementById('map').dataset.image = 'again'; });
    await page.select('#image', '1');
    await page.waitFor(() => document.getElementById('map').dataset.image === '1');
    const again = await marks(page);
    assert.deepEqual(again.cells.sort(), shown.cells);
    assert.deepEqual(again.tracks, shown.tracks);
    assert.equal(await page.evaluate(() =>
      performance.getEntriesByName('d88rip: comparison', 'measure').length), 1);
    assert.deepEqual(requests, []);
    assert.deepEqual(errors, []);

    // The next run clears the comparison.
    assert.equal(await runPage(page, join(samples, 'sample.d88')), 'done');
    await page.waitFor(() => page.map.rows.length > 0);
    assert.equal(await page.evaluate(() => document.body.dataset.compare), undefined);
    assert.equal(await page.text('#comparison'), '');
    assert.deepEqual(await marks(page), kNoMarks);
    assert.equal(await page.count('#legend li[data-kind="differs"]'), 0);
  });

test('the same dump compares as the same; a second file of the first one\'s name too',
  { timeout: 60_000 }, async (t) => {
    // The page puts the second in a folder of its own, and names it so.
    const dir = scratch(t.after.bind(t));
    mkdirSync(join(dir, 'second'));
    copyFileSync(join(samples, 'sample.d88'), join(dir, 'sample.d88'));
    copyFileSync(join(samples, 'sample.d88'), join(dir, 'second', 'sample.d88'));
    const { page } = await openPage(browser);
    t.after(() => page.close());
    assert.equal(await runPage(page, join(samples, 'sample.d88'), 'marlrip'), 'done');
    assert.equal(await compareWith(page, join(dir, 'second', 'sample.d88')), 'done');
    const native = nativeComparison(dir, 'sample.d88', 'second/sample.d88', 'marlrip');
    assert.equal(native.status, 0);
    assert.equal(await page.text('#comparison'), native.text);
    assert.equal(await page.text('#status-text'),
      'sample.d88 and sample.d88: the same (d88info exit status 0).');
    assert.deepEqual(await marks(page), kNoMarks);
  });

// The rows are named as d88info names the tracks, a one-sided disk's by
// cylinder; a sector the map has no cell for, past the 1,024 it draws of a
// track or only in the other dump, is told on its track's row in d88info's
// words, never taken for one the other dump alone holds.
test('rows and sectors without cells are named in d88info\'s words',
  { timeout: 90_000 }, async (t) => {
    const { page, errors } = await openPage(browser);
    t.after(() => page.close());
    assert.equal(await runPage(page, join(testDisks, 'one-sided.d88'), 'marlrip'), 'done');
    await page.waitFor(() => page.map.rows.length > 0);
    // The tracks the image holds, and those its cuts stop on that it doesn't.
    const report = nativeResults(join(testDisks, 'one-sided.d88'), 'marlrip', t.after.bind(t))
      .json.files[0];
    const named = new Map(report.images[0].tracks.map((track) => [track.index, track.name]));
    for (const cut of report.cuts) {
      if (cut.stop) named.set(cut.stop.track, cut.stop.trackName);
    }
    assert.equal(named.get(3), 'track 3 (C 3)');
    assert.equal(named.get(48), 'track 48 (C 48)');
    assert.deepEqual(
      await page.evaluate(() => page.map.rows.map((row) => [row.track.index, DiskMap.label(row)])),
      [...named].sort((a, b) => a[0] - b[0]));
    assert.equal(await compareWith(page, join(testDisks, 'one-sided-other.d88')), 'done');
    const oneSided = nativeComparison(testDisks, 'one-sided.d88', 'one-sided-other.d88', 'marlrip');
    const [sector] = oneSided.json.comparison.images[0].tracks[0].sectors;
    const told = await page.evaluate(() => {
      const row = page.map.rows.findIndex((r) => r.track.index === 3);
      page.map.moveTo(row, 1);
      return document.getElementById('cell-info').textContent;
    });
    assert.ok(told.includes(`${sector.name}: ${sector.text}.`), told);

    assert.equal(await runPage(page, join(testDisks, 'long-track.d88'), 'marlrip'), 'done');
    await page.waitFor(() => page.map.rows.length > 0);
    assert.equal(await page.evaluate(() => page.map.rows[0].cells.length), 1024);
    assert.equal(await compareWith(page, join(testDisks, 'long-track-other.d88')), 'done');
    const long = nativeComparison(testDisks, 'long-track.d88', 'long-track-other.d88', 'marlrip');
    const track = long.json.comparison.images[0].tracks[0];
    // The sector read badly stands 1,030th, past the cells; R 99 only the other holds.
    assert.deepEqual(track.sectors.map((s) => [s.firstSector, s.in]), [[1030, 'both'], [undefined, 'second']]);
    await page.waitFor(() => page.map.rows.length > 0 && page.map.rows[0].elsewhere.length > 0);
    const shown = await marks(page);
    assert.deepEqual(shown, { cells: [], tracks: [], elsewhere: track.sectors.map((s) => s.name) });
    const info = await page.evaluate(() => {
      page.map.moveTo(0, 0);
      return document.getElementById('cell-info').textContent;
    });
    for (const s of track.sectors) assert.ok(info.includes(`${s.name}: ${s.text}`), info);
    assert.equal(await page.evaluate(() => DiskMap.rowNote(page.map.rows[0])), '');
    assert.deepEqual(errors, []);
  });
