// The page's own cost, in each browser the tests use: the median wall time,
// as the page measures it, of a run (from choosing sample.d88 to its
// downloads), of a comparison (from choosing damaged.d88 as the other dump to
// its marks on the map) and of a merge of the two (from pressing the button
// to the merged image's downloads and its marked map),
// over RUNS runs (default 15), each in a fresh page given half a second to
// compile its module, as a user takes to choose a file. Run with the tests'
// environment: cmake --build build --target page_bench.
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { browserName, launch, openPage, samples } from '../tests/web/support.mjs';

const runs = Number(process.env.RUNS || 15);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await launch();
const runTimes = [];
const compareTimes = [];
const mergeTimes = [];
try {
  for (let i = 0; i < runs; ++i) {
    const { page } = await openPage(browser);
    await sleep(500);
    // The page's own user timings: from the file chosen to its downloads,
    // and from the other dump chosen to the map marked with what differs.
    const measured = (name) => page.evaluate((n) => {
      const entries = performance.getEntriesByName(n, 'measure');
      return entries.length > 0 ? entries[entries.length - 1].duration : null;
    }, name);
    await page.chooseFile(join(samples, 'sample.d88'));
    await page.waitFor(() => performance.getEntriesByName('d88rip: run', 'measure').length > 0);
    runTimes.push(await measured('d88rip: run'));
    await page.chooseCompareFile(join(samples, 'damaged.d88'));
    await page.waitFor(() =>
      performance.getEntriesByName('d88rip: comparison', 'measure').length > 0);
    compareTimes.push(await measured('d88rip: comparison'));
    await page.clickButton('Merge the two dumps');
    await page.waitFor(() => performance.getEntriesByName('d88rip: merge', 'measure').length > 0);
    mergeTimes.push(await measured('d88rip: merge'));
    await page.close();
  }
} finally {
  await browser.close();
}
console.log(`${browserName}, median of ${runs}: a run of sample.d88 ${median(runTimes).toFixed(0)} ms, ` +
  `a comparison with damaged.d88 ${median(compareTimes).toFixed(0)} ms, ` +
  `their merge ${median(mergeTimes).toFixed(0)} ms`);
