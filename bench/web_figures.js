// Figures of the browser and Node builds beside the native program, in one run (make bench-web):
// what a visitor downloads (gzip -9), navigation to the title on screen in headless chromium,
// the page's main-thread time while idle, pointer move to canvas, touch to canvas beside mouse to
// canvas, and the replay of one
// 100,000-event random session by the Node build and by the native program.
//   node web_figures.js WEB_BUILD NATIVE_BUILD
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('../tests/web/static_server');

const [webBuild, nativeBuild] = process.argv.slice(2).map((p) => path.resolve(p));
const site = path.join(webBuild, 'site');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function downloadSizes() {
  const first = ['index.html', 'zel-page.js', 'zel.js', 'zel.wasm', 'zel-touch.js', 'zel-touch.css']
    .map((name) => gzipSize(path.join(site, name)));
  const audio = gzipSize(path.join(site, 'zel-audio.js'));
  const stripped = path.join(os.tmpdir(), `zel-stripped-${process.pid}`);
  execFileSync('strip', ['-o', stripped, path.join(nativeBuild, 'zel')]);
  const native = gzipSize(stripped);
  fs.rmSync(stripped);
  const total = first.reduce((a, b) => a + b, 0);
  console.log(`download, gzip -9: page ${kb(total)} (wasm ${kb(first[3])}, runtime ${kb(first[2])}), ` +
              `${kb(total + audio)} with the speaker's worklet (goal <= 200 KB); native program, stripped: ${kb(native)}`);
}

async function titleTimes(browser, address) {
  const times = [];
  for (let i = 0; i < 7; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(address);
    await page.waitForFunction(() => window.zelPage && zelPage.titleShownMs !== null, { polling: 5 });
    times.push(await page.evaluate(() => zelPage.titleShownMs));
    await context.close();
  }
  const empty = path.join(os.tmpdir(), `zel-empty-${process.pid}.txt`);
  fs.writeFileSync(empty, '');
  const native = [];
  for (let i = 0; i < 7; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(path.join(nativeBuild, 'zel'), ['--headless', '--script', empty]);
    native.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  fs.rmSync(empty);
  console.log(`navigation to the title on screen, median of 7 fresh profiles: ${median(times).toFixed(0)} ms ` +
              `(goal <= 250 ms); native headless start to the title's first key read: ${median(native).toFixed(1)} ms`);
}

async function idleAndLatency(browser, address) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 800 });
  await page.goto(address);
  await page.waitForFunction(() => window.zelPage && zelPage.titleShownMs !== null, { polling: 5 });
  await page.keyboard.press('Space');
  await sleep(1000);
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const taskSeconds = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const idleSeconds = 10;
  const before = await taskSeconds();
  await sleep(idleSeconds * 1000);
  const busy = (await taskSeconds()) - before;
  console.log(`idle page, blank picture: main thread busy ${(100 * busy / idleSeconds).toFixed(2)} % of a core (goal <= 0.5 %)`);

  await page.evaluate(() => { zelPage.moveLatenciesMs = []; zelPage.moveDeliveryMs = []; });
  for (let i = 0; i < 100; ++i) {
    await page.mouse.move(200 + 4 * i, 200 + 2 * (i % 50));
    await sleep(30);
  }
  const latencies = await page.evaluate(() => zelPage.moveLatenciesMs);
  const delivery = await page.evaluate(() => zelPage.moveDeliveryMs);
  console.log(`pointer move handler to canvas (putImageData), ${latencies.length} moves: median ${median(latencies).toFixed(2)} ms, ` +
              `90th percentile ${percentile(latencies, 0.9).toFixed(2)} ms; the browser's input to handler before it: ` +
              `median ${median(delivery).toFixed(2)} ms, 90th percentile ${percentile(delivery, 0.9).toFixed(2)} ms`);
  await page.close();
}

// Touch to canvas beside mouse to canvas, interleaved on one page with touch emulation: a finger
// put down takes the crosshair to it, as a mouse moved there does; each is timed from its event's
// handler to the canvas showing the change.
async function touchBesideMouse(browser, address) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 800, hasTouch: true });
  await page.goto(address);
  await page.waitForFunction(() => window.zelPage && zelPage.titleShownMs !== null, { polling: 5 });
  await page.keyboard.press('Space');
  await sleep(1000);
  const box = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  });
  await page.evaluate(() => {
    zelPage.moveLatenciesMs = []; zelPage.touchLatenciesMs = []; zelPage.moveDeliveryMs = []; zelPage.touchDeliveryMs = [];
  });
  for (let i = 0; i < 100; ++i) {
    const x = box.left + box.width * (0.2 + 0.006 * i), y = box.top + box.height * (0.3 + 0.004 * (i % 50));
    await page.mouse.move(x, y);
    await sleep(30);
    const touch = await page.touchscreen.touchStart(x + 40, y + 30);
    await sleep(30);
    await touch.end();
    await sleep(30);
  }
  const mouse = await page.evaluate(() => zelPage.moveLatenciesMs);
  const touch = await page.evaluate(() => zelPage.touchLatenciesMs);
  const [touchDelivery, mouseDelivery] = await page.evaluate(() => [zelPage.touchDeliveryMs, zelPage.moveDeliveryMs]);
  const frameMs = 1000 / 60;
  console.log(`touch to canvas (pointerdown handler to putImageData), ${touch.length} touches: median ${median(touch).toFixed(2)} ms, ` +
              `90th percentile ${percentile(touch, 0.9).toFixed(2)} ms; mouse to canvas in the same run, ${mouse.length} moves: ` +
              `median ${median(mouse).toFixed(2)} ms, 90th percentile ${percentile(mouse, 0.9).toFixed(2)} ms; touch minus mouse ` +
              `${(median(touch) - median(mouse)).toFixed(2)} ms at the median (goal <= 1 frame, ${frameMs.toFixed(1)} ms); the browser's ` +
              `input to handler before it: touch median ${median(touchDelivery).toFixed(2)} ms, mouse ${median(mouseDelivery).toFixed(2)} ms`);
  await page.close();
}

function replay() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-replay-'));
  const script = path.join(work, 'session.txt');
  execFileSync(path.join(nativeBuild, 'zel_soak'), ['--events', '100000', '--seed', '12', '--write-script', script]);
  const time = (program) => {
    const runs = [];
    for (let i = 0; i < 5; ++i) {
      const folder = fs.mkdtempSync(path.join(work, 'run-'));
      const start = process.hrtime.bigint();
      const run = spawnSync(program, ['--headless', '--script', script, '--dump-screen', 'screen.bin'], { cwd: folder });
      runs.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (run.status !== 0) throw new Error(`${program} ended with ${run.status}`);
      runs.screen = fs.readFileSync(path.join(folder, 'screen.bin'));
    }
    return { ms: median(runs), screen: runs.screen };
  };
  const native = time(path.join(nativeBuild, 'zel'));
  const node = time(path.join(webBuild, 'node', 'zel'));
  const startRuns = [];
  for (let i = 0; i < 5; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(path.join(webBuild, 'node', 'zel'), ['--version']);
    startRuns.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const start = median(startRuns);
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`replay of a 100,000-event session, median of 5: native ${native.ms.toFixed(0)} ms, Node build ${node.ms.toFixed(0)} ms ` +
              `(${(node.ms / native.ms).toFixed(2)} x; goal <= 3 x), of which ${start.toFixed(0)} ms start Node and the runtime ` +
              `(${((node.ms - start) / native.ms).toFixed(2)} x without); final screens ${native.screen.equals(node.screen) ? 'equal' : 'DIFFER'}`);
}

async function main() {
  downloadSizes();
  replay();
  const server = await serve(site);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-figures-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const chromium = (process.env.PATH || '').split(':').map((folder) => path.join(folder, 'chromium')).find((file) => fs.existsSync(file));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  try {
    await titleTimes(browser, address);
    await idleAndLatency(browser, address);
    await touchBesideMouse(browser, address);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
