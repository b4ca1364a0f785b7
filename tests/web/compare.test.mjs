// Another dump beside the first: the page's comparison says what the native
// d88info --compare --cuts says, marks on the map what differs, and is gone
// with the next run.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  accessibilityViolations, launch, nativeComparison, openPage, runPage, samples, scratch,
  waitForRun,
} from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function compareWith(page, file) {
  await page.chooseCompareFile(file);
  await page.waitFor(() => ['done', 'error'].includes(document.body.dataset.compare));
  return page.evaluate(() => document.body.dataset.compare);
}

// The map's marks: each differing cell's row and place, each row's note.
function marks(page) {
  return page.evaluate(() => ({
    cells: page.map.rows.flatMap((row) => row.cells
      .map((cell, place) => (cell.differs ? `${row.track.index}:${place + 1}` : null))
      .filter((mark) => mark !== null)),
    onlyIn: page.map.rows.filter((row) => row.onlyIn).map((row) => `${row.track.index}:${row.onlyIn}`),
  }));
}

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
    // track only one dump holds, on its row.
    await page.waitFor(() => page.map.rows.some((row) => row.cells.some((cell) => cell.differs)));
    const image = native.json.comparison.images.find((i) => i.position === 1);
    const expected = image.tracks.flatMap((track) => track.sectors
      .filter((s) => s.firstSector).map((s) => `${track.index}:${s.firstSector}`));
    const shown = await marks(page);
    assert.deepEqual(shown.cells.sort(), expected.sort());
    assert.deepEqual(shown.onlyIn, image.tracks.filter((track) => track.in !== 'both')
      .map((track) => `${track.index}:${track.in}`));
    assert.ok(shown.onlyIn.length > 0 && shown.cells.length > 0);

    // A differing cell tells what differs, with both values.
    const [track, place] = shown.cells[0].split(':').map(Number);
    const told = await page.evaluate(([index, at]) => {
      const row = page.map.rows.findIndex((r) => r.track.index === index);
      page.map.moveTo(row, at - 1);
      return document.getElementById('cell-info').textContent;
    }, [track, place]);
    const sector = image.tracks.find((tr) => tr.index === track).sectors
      .find((s) => s.firstSector === place);
    assert.ok(told.includes(`differs from the other dump: ${sector.text}.`), told);
    assert.deepEqual(await accessibilityViolations(page), []);

    // The image drawn again keeps its marks; the page timed the comparison
    // once, up to the first map that showed it.
    await page.evaluate(() => { document.getElementById('map').dataset.image = 'again'; });
    await page.select('#image', '1');
    await page.waitFor(() => document.getElementById('map').dataset.image === '1');
    const again = await marks(page);
    assert.deepEqual(again.cells.sort(), shown.cells);
    assert.deepEqual(again.onlyIn, shown.onlyIn);
    assert.equal(await page.evaluate(() =>
      performance.getEntriesByName('d88rip: comparison', 'measure').length), 1);
    assert.deepEqual(requests, []);
    assert.deepEqual(errors, []);

    // The next run clears the comparison.
    const before = await page.evaluate(() => Number(document.body.dataset.run));
    await page.chooseFile(join(samples, 'sample.d88'));
    assert.equal(await waitForRun(page, before), 'done');
    await page.waitFor(() => page.map.rows.length > 0);
    assert.equal(await page.evaluate(() => document.body.dataset.compare), undefined);
    assert.equal(await page.text('#comparison'), '');
    assert.deepEqual(await marks(page), { cells: [], onlyIn: [] });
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
    assert.deepEqual(await marks(page), { cells: [], onlyIn: [] });
  });
