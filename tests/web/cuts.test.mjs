// The page against the native programs: on the sample disks and on a program
// disk damaged in each way that stops a run, each program gives the same
// files, byte for byte, the same messages and the same diagnosis.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { basename, join } from 'node:path';

import { unzipSync } from 'fflate';

import {
  launch, nativeResults, openPage, pageResults, runPage, samples, testDisks,
} from './support.mjs';

const kStopReasons = ['trackAbsent', 'trackBeyondImage', 'trackPastFileEnd', 'noSuchSector',
  'shortData', 'fileEnds'];
const disks = [
  join(samples, 'sample.d88'),
  join(samples, 'game.d88'),
  join(samples, 'damaged.d88'),
  join(testDisks, 'no-image.d88'),
  ...kStopReasons.map((reason) => join(testDisks, `stop-${reason}.d88`)),
];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

for (const program of ['marlrip', 'quenrip']) {
  describe(program, () => {
    for (const disk of disks) {
      test(`gives what the native ${program} gives on ${basename(disk)}`,
        { timeout: 60_000 }, async (t) => {
          const native = nativeResults(disk, program, t.after.bind(t));
          const { page, requests, errors } = await openPage(browser);
          t.after(() => page.close());
          assert.equal(await runPage(page, disk, program), 'done');
          const shown = await pageResults(page);

          assert.deepEqual([...shown.files.keys()].sort(), [...native.files.keys()].sort());
          for (const [name, bytes] of native.files) {
            assert.ok(shown.files.get(name).equals(bytes), `${name} differs`);
          }
          if (native.files.size > 0) {
            const zipped = unzipSync(shown.zip.bytes);
            assert.deepEqual(Object.keys(zipped).sort(), [...native.files.keys()].sort());
            for (const [name, bytes] of native.files) {
              assert.ok(Buffer.from(zipped[name]).equals(bytes), `${name} in the zip differs`);
            }
          } else {
            assert.equal(shown.zip, null);
          }
          assert.equal(shown.out, native.out);
          assert.equal(shown.err, native.err);
          assert.equal(shown.status,
            `${basename(disk)}: ${program} finished with exit status ${native.status}.`);
          assert.equal(shown.diagnosis, native.diagnosis);
          assert.equal(shown.listing, native.listing);
          assert.deepEqual(requests, []);
          assert.deepEqual(errors, []);
        });
    }
  });
}

// Each stop reason is one the runs on its disk really meet.
test('each damaged disk stops a run of each program for its reason', { timeout: 30_000 }, (t) => {
  for (const reason of kStopReasons) {
    for (const program of ['marlrip', 'quenrip']) {
      const native = nativeResults(join(testDisks, `stop-${reason}.d88`), program, t.after.bind(t));
      const reasons = native.json.files[0].cuts.filter((c) => c.stop).map((c) => c.stop.reason);
      assert.ok(reasons.includes(reason), `${program} on stop-${reason}.d88 stops for ${reasons}`);
    }
  }
});
