// The picture of the disk: what a cell tells when the keyboard or the mouse
// reaches it, where the cuts read and where their runs stopped, and the disks
// of every size and the most images.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { join } from 'node:path';

import { launch, openPage, runPage, samples, testDisks } from './support.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function pageOn(t, disk, program) {
  const { page, context } = await openPage(browser);
  t.after(() => context.close());
  assert.equal(await runPage(page, disk, program), 'done');
  await page.waitForFunction(() => document.getElementById('map').dataset.image !== undefined);
  return page;
}

// Moves the keyboard to a track's row and a cell of it (End: its last).
async function keyTo(page, row, cell) {
  const map = page.locator('#map');
  await map.focus();
  await map.press('Home');
  for (let i = 0; i < 200; ++i) await map.press('ArrowUp');
  for (let i = 0; i < row; ++i) await map.press('ArrowDown');
  if (cell === 'End') await map.press('End');
  else for (let i = 0; i < cell; ++i) await map.press('ArrowRight');
  return page.locator('#cell-info').textContent();
}

describe('the damaged sample under marlrip', () => {
  test('each cell tells its ID, size and marks to the keyboard', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    assert.equal(await keyTo(page, 0, 0),
      'track 0 (C 0 H 0), sector 1 of 16 stored: C 0 H 0 R 1 N 1, 256 bytes of data. no marks.');
    // Sectors are stored three apart: R 5 is the thirteenth.
    assert.equal(await keyTo(page, 46, 12),
      'track 46 (C 23 H 0), sector 13 of 16 stored: C 23 H 0 R 5 N 2, 256 bytes of data. ' +
      'marks: R 5 has N 2 (512 bytes).');
    assert.equal(await keyTo(page, 45, 9),
      'track 45 (C 22 H 1), sector 10 of 16 stored: C 22 H 1 R 12 N 1, 256 bytes of data. ' +
      'no marks. read for DRIVER (1 of 4).');
  });

  test('the runs\' stops are marked with their reasons', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    // MUS00 asks for R 5 with N 1, which track 46 does not hold: the stop
    // stands after the track's sectors.
    assert.equal(await keyTo(page, 46, 'End'),
      'track 46 (C 23 H 0): no sector. MUS00 stopped here: noSuchSector: track 46 (C 23 H 0) ' +
      'R 5 N 1: no such sector on track 46 (the track holds it with N 2 (512 bytes)).');
    // Track 48 is gone from the table: it gets a row for the stop.
    assert.equal(await keyTo(page, 48, 0),
      'track 48 (not in the image): no sector. MUS01 stopped here: trackAbsent: track 48 ' +
      '(C 24 H 0) R 3 N 1: track 48 is not in the image.');
    const stops = await page.locator('#stops li').allTextContents();
    assert.deepEqual(stops, [
      '\u00d7 MUS00 (image 1): noSuchSector: track 46 (C 23 H 0) R 5 N 1: no such sector on ' +
      'track 46 (the track holds it with N 2 (512 bytes))',
      '\u00d7 MUS01 (image 1): trackAbsent: track 48 (C 24 H 0) R 3 N 1: track 48 is not in the image',
    ]);
    // Each row names, after its cells, the files read from it and the runs
    // that stopped on it.
    const notes = await page.evaluate(() => Object.fromEntries(page.map.rows
      .map((row) => [row.track.index, DiskMap.rowNote(row)]).filter(([, note]) => note !== '')));
    assert.deepEqual(notes, {
      45: 'DRIVER  MUS00',
      46: 'MUS00  \u00d7 MUS00: noSuchSector',
      48: '\u00d7 MUS01: trackAbsent',
    });
    const legend = await page.locator('#legend li[data-kind="cut"]').allTextContents();
    assert.deepEqual(legend, ['read for DRIVER', 'read for MUS00', 'read for MUS01']);
  });

  test('the R numbers missing from a track get cells of their own', { timeout: 60_000 },
    async (t) => {
      const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
      // The file ends inside track 70 after seven sectors and a part: eight R
      // numbers are missing, the first R 2.
      assert.equal(await keyTo(page, 70, 8), 'track 70 (C 35 H 0): R 2 missing.');
    });

  test('hovering over a cell tells the same as the keyboard', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(samples, 'damaged.d88'), 'marlrip');
    const { cell, row, label } = await page.evaluate(() => ({
      ...page.map.geometry, label: DiskMap.kLabel,
    }));
    await page.locator('#map').hover({ position: { x: label + 12 * cell + 2, y: 46 * row + 5 } });
    const told = await page.locator('#cell-info').textContent();
    assert.match(told, /^track 46 \(C 23 H 0\), sector 13 of 16 stored: C 23 H 0 R 5 N 2/);
    assert.equal(await page.locator('#map').getAttribute('title'), told);
  });
});

test('each stop reason is marked where the run stopped', { timeout: 120_000 }, async (t) => {
  const cases = [
    // MUS00 runs on into track 48 too, and stops first.
    ['trackAbsent', 48, 0, /^track 48 \(not in the image\): no sector\. MUS00 stopped here: trackAbsent: /],
    ['trackBeyondImage', 48, 0, /^track 48 \(not in the image\): no sector\. MUS00 stopped here: trackBeyondImage: /],
    ['trackPastFileEnd', 48, 0, /^track 48 \(C 24 H 0\): no sector\. MUS00 stopped here: trackPastFileEnd: /],
    ['noSuchSector', 48, 'End', /^track 48 \(C 24 H 0\): no sector\. MUS01 stopped here: noSuchSector: /],
    ['shortData', 48, 4, /^track 48 \(C 24 H 0\), sector 5 of 16 stored: C 24 H 0 R 5 N 1, 200 bytes of data\. no marks\. MUS01 stopped here: shortData: /],
    ['fileEnds', 48, 4, /^track 48 \(C 24 H 0\), sector 5 of 5 stored: C 24 H 0 R 5 N 1, 256 bytes of data\. no marks\. MUS01 stopped here: fileEnds: /],
  ];
  for (const [reason, row, cell, told] of cases) {
    const page = await pageOn(t, join(testDisks, `stop-${reason}.d88`), 'marlrip');
    assert.match(await keyTo(page, row, cell), told, reason);
  }
});

test('deleted data, a read status and other marks are told', { timeout: 60_000 }, async (t) => {
  const page = await pageOn(t, join(testDisks, 'marks.d88'), 'marlrip');
  const told = [];
  for (let cell = 1; cell <= 5; ++cell) told.push(await keyTo(page, 1, cell));
  assert.match(told[0], /R 2 N 1, 256 bytes of data\. marks: R 2 holds deleted data\.$/);
  assert.match(told[1], /R 3 N 1, 256 bytes of data\. marks: R 3 was read with status 0xB0\.$/);
  assert.match(told[2], /R 4 N 1, 256 bytes of data\. marks: R 4 is single density\.$/);
  assert.match(told[3], /R 5 N 1, 256 bytes of data\. no marks\.$/);
  assert.match(told[4], /C 7 H 1 R 6 N 1, 256 bytes of data\. marks: R 6 has C 7 H 1\.$/);
});

describe('disks of every size', () => {
  for (const [disk, rows, sectors] of [['2d', 80, 16], ['2dd', 160, 16], ['2hd', 154, 8]]) {
    test(`${disk}: a row a track, a cell a sector, each wide enough for its R`,
      { timeout: 60_000 }, async (t) => {
        const page = await pageOn(t, join(testDisks, `${disk}.d88`), 'marlrip');
        const drawn = await page.evaluate(() => ({
          rows: page.map.rows.length,
          cells: page.map.rows.map((r) => r.cells.filter((c) => c.kind === 'sector').length),
          cell: page.map.geometry.cell,
        }));
        assert.equal(drawn.rows, rows);
        assert.ok(drawn.cells.every((n) => n === sectors), `cells a row: ${drawn.cells}`);
        assert.ok(drawn.cell >= 16, `cells ${drawn.cell} pixels wide`);
        assert.match(await keyTo(page, rows - 1, sectors - 1),
          new RegExp(`^track ${rows - 1} \\(C ${(rows - 1) >> 1} H 1\\), sector ${sectors} of ` +
            `${sectors} stored: `));
      });
  }

  test('64 images: the chosen one is drawn', { timeout: 60_000 }, async (t) => {
    const page = await pageOn(t, join(testDisks, '64-images.d88'), 'marlrip');
    assert.equal(await page.locator('#image option').count(), 64);
    assert.equal(await page.locator('#map').getAttribute('data-image'), '1');
    await page.locator('#image').selectOption('64');
    await page.waitForFunction(() => document.getElementById('map').dataset.image === '64');
    assert.equal(await page.evaluate(() => page.map.rows.length), 4);
    assert.match(await page.locator('#image option:checked').textContent(), /^64: DISK 64 \(2D/);
  });
});
