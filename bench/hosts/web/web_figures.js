// Figures of the browser and Node builds beside the native program, in one run (make bench-web):
// the bytes a first visit takes from the site's server (beside gzip -9 of the files and the
// native program), navigation to the title on screen in headless chromium, cold (beside fetching
// and instantiating the wasm alone) and again from the service worker, a Save to IndexedDB
// (beside a bare IndexedDB write of the same bytes), the page's main-thread time while idle,
// pointer move to canvas, touch to canvas beside mouse to canvas, and the replays of one
// 100,000-event random session and of a million moves alone by the Node build and by the native
// program.
//   node web_figures.js WEB_BUILD NATIVE_BUILD
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../../tests/web/static_server');

const [webBuild, nativeBuild] = process.argv.slice(2).map((p) => path.resolve(p));
const site = path.join(webBuild, 'site');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function downloadSizes() {
  const first = ['index.html', 'zel-store.js', 'zel-page.js', 'zel.js', 'zel.wasm', 'zel-touch.js', 'zel-share.js']
    .map((name) => gzipSize(path.join(site, name)));
  const stripped = path.join(os.tmpdir(), `zel-stripped-${process.pid}`);
  execFileSync('strip', ['-o', stripped, path.join(nativeBuild, 'zel')]);
  const native = gzipSize(stripped);
  fs.rmSync(stripped);
  return { gzip: first.reduce((a, b) => a + b, 0), wasm: first[4], native };
}

const titleShown = (page) => page.waitForFunction(() => window.zelPage && zelPage.titleShownMs !== null, { polling: 5 })
  .then(() => page.evaluate(() => zelPage.titleShownMs));

// Everything a first visit takes from the server, headers included, until the service worker
// has cached the site: the bytes the server's sockets wrote.
async function firstVisitBytes(browser) {
  const server = await serve(site);
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket));
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await titleShown(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await sleep(500);
  const bytes = [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0);
  await context.close();
  server.close();
  const sizes = downloadSizes();
  console.log(`first visit on the wire from make serve: ${kb(bytes)}, the service worker's caching included (goal <= 200 KB); ` +
              `the page's files at gzip -9: ${kb(sizes.gzip)} (wasm ${kb(sizes.wasm)}); native program, stripped, gzip -9: ${kb(sizes.native)}`);
}

// The peer of the navigation: a page that only fetches and instantiates the wasm (its imports
// stubbed), the time from the navigation's start. It is served by the same server as the site,
// from a folder of links to the site's files beside it, so the wasm comes with the same headers
// and compression, and it is opened in the same browser, each navigation in a fresh profile of
// its own, the two taking turns at going first.
const barePage = `<!DOCTYPE html><meta charset="utf-8"><title>wasm alone</title><script>
window.instantiated = (async () => {
  const module = await WebAssembly.compileStreaming(fetch('zel.wasm'));
  const imports = {};
  for (const wanted of WebAssembly.Module.imports(module)) {
    imports[wanted.module] = imports[wanted.module] || {};
    imports[wanted.module][wanted.name] = wanted.kind === 'function' ? () => 0
      : wanted.kind === 'memory' ? new WebAssembly.Memory({ initial: 256, maximum: 32768 })
        : wanted.kind === 'table' ? new WebAssembly.Table({ initial: 1024, element: 'anyfunc' }) : 0;
  }
  await WebAssembly.instantiate(module, imports);
  return performance.now();
})();
</script>`;

function siteBesideBarePage(work) {
  const folder = path.join(work, 'site-and-bare-page');
  fs.mkdirSync(folder);
  for (const name of fs.readdirSync(site)) fs.symlinkSync(path.join(site, name), path.join(folder, name));
  fs.writeFileSync(path.join(folder, 'wasm-alone.html'), barePage);
  return folder;
}

async function freshNavigation(browser, address, measured) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(address);
  const ms = await measured(page);
  await context.close();
  return ms;
}

async function titleTimes(browser, address) {
  const loadBefore = os.loadavg()[0];
  const cold = [], alone = [];
  for (let i = 0; i < 9; ++i) {
    const title = () => freshNavigation(browser, address, titleShown).then((ms) => cold.push(ms));
    const bare = () => freshNavigation(browser, address + 'wasm-alone.html', (page) => page.evaluate(() => window.instantiated))
      .then((ms) => alone.push(ms));
    if (i % 2 === 0) await title().then(bare);
    else await bare().then(title);
  }
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(address);
  await titleShown(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  const repeat = [];
  for (let i = 0; i < 9; ++i) {
    await page.reload();
    repeat.push(await titleShown(page));
    if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null)))
      throw new Error('the repeat visit did not come from the service worker');
  }
  await context.close();
  const loadAfter = os.loadavg()[0];
  const empty = path.join(os.tmpdir(), `zel-empty-${process.pid}.txt`);
  fs.writeFileSync(empty, '');
  const native = [];
  for (let i = 0; i < 9; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(path.join(nativeBuild, 'zel'), ['--headless', '--script', empty]);
    native.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  fs.rmSync(empty);
  console.log(`navigation to the title on screen, cold, median of 9 fresh profiles: ${median(cold).toFixed(0)} ms ` +
              `(goal <= 250 ms and <= 1.3 x the wasm alone); navigation to the wasm alone fetched and instantiated: ${median(alone).toFixed(0)} ms ` +
              `(${(median(cold) / median(alone)).toFixed(2)} x)`);
  console.log(`navigation to the title on screen, repeat visit from the service worker, median of 9: ${median(repeat).toFixed(0)} ms ` +
              `(goal <= 100 ms); native headless start to the title's first key read: ${median(native).toFixed(1)} ms`);
  console.log(`the machine's load (1-minute average) over these navigations: ${loadBefore.toFixed(1)} to ${loadAfter.toFixed(1)} ` +
              `on ${os.cpus().length} processors`);
}

// A Save: from the key that starts the write (N to the loader question) to the record stored
// under its name (the store's message to other tabs, sent when the transaction is complete).
async function saveTimes(browser, address) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1200, height: 800 });
  await page.goto(address);
  await titleShown(page);
  await page.keyboard.press('Space');
  await sleep(1500);
  const box = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  const at = (x, y) => [box.left + box.width * (x + 0.5) / 640, box.top + box.height * (y + 0.5) / 200];
  const idle = () => page.waitForFunction(() => zelPage.idle && zelPage.events.length === 0, { polling: 5 });
  const saves = [], storings = [], bare = [];
  for (let i = 0; i < 9; ++i) {
    await page.mouse.move(...at(100 + 20 * i, 50));
    await page.mouse.down();
    await page.mouse.move(...at(150 + 20 * i, 120));
    await page.mouse.up();
    await idle();
    await page.mouse.move(...at(400, 195));
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await idle();
    await page.mouse.move(...at(320, 100));
    await page.mouse.down();
    await page.mouse.up();
    await idle();
    await page.keyboard.type(`save${i}.pic`);
    await page.keyboard.press('Enter');
    await idle();
    await page.evaluate((name) => {
      const listener = new BroadcastChannel('zel-files');
      zelPage.saveStoredMs = new Promise((resolve) => {
        listener.onmessage = (event) => {
          if (!event.data.paths.includes('/zel/' + name)) return;
          listener.close();
          resolve(performance.now());
        };
      });
      window.addEventListener('keydown', () => { zelPage.saveStartMs = performance.now(); }, { once: true, capture: true });
      // The first flush of the save's file: what comes before it is the program's own work (the
      // file cue plays before the picture is written).
      zelPage.firstFlushMs = null;
      const flush = zelStore.flush;
      zelStore.flush = (...args) => {
        if (zelPage.firstFlushMs === null) zelPage.firstFlushMs = performance.now();
        return flush(...args);
      };
    }, `save${i}.pic`);
    await page.keyboard.press('n');
    const [whole, storing] = await page.evaluate(async () => {
      const stored = await zelPage.saveStoredMs;
      return [stored - zelPage.saveStartMs, stored - zelPage.firstFlushMs];
    });
    saves.push(whole);
    storings.push(storing);
    await idle();
    bare.push(await page.evaluate(() => new Promise((resolve) => {
      const request = indexedDB.open('zel-bench-bare');
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => {
        const start = performance.now();
        const transaction = request.result.transaction('files', 'readwrite');
        transaction.objectStore('files').put({ contents: new Uint8Array(16391) }, 'picture');
        transaction.oncomplete = () => { request.result.close(); resolve(performance.now() - start); };
      };
    })));
  }
  await context.close();
  console.log(`a Save, the key that starts it to the file stored in IndexedDB, median of 9: ${median(saves).toFixed(1)} ms, ` +
              `of which ${median(storings).toFixed(1)} ms from the first flush to the stored file; ` +
              `a bare IndexedDB write of the same 16,391 bytes in the same page: ${median(bare).toFixed(1)} ms`);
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

// Median milliseconds of five headless replays of `script` by `program`, and its final screen.
function timedReplay(program, script, work) {
  const runs = [];
  let screen = null;
  for (let i = 0; i < 5; ++i) {
    const folder = fs.mkdtempSync(path.join(work, 'run-'));
    const start = process.hrtime.bigint();
    const run = spawnSync(program, ['--headless', '--script', script, '--dump-screen', 'screen.bin'], { cwd: folder });
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (run.status !== 0) throw new Error(`${program} ended with ${run.status}: ${run.stderr}`);
    screen = fs.readFileSync(path.join(folder, 'screen.bin'));
  }
  return { ms: median(runs), screen };
}

const goal = (ratio, limit) => `goal <= ${limit} x${ratio <= limit ? '' : ', MISSED'}`;

// Each replay by the native program and the Node build in turn, so both meet the machine alike.
function replays() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-replay-'));
  const session = path.join(work, 'session.txt');
  execFileSync(path.join(nativeBuild, 'zel_soak'), ['--events', '100000', '--seed', '12', '--write-script', session]);
  const moves = path.join(work, 'moves.txt');
  const lines = ['key Space'];
  for (let i = 1; i <= 1000000; ++i) lines.push(`move ${(i * 7) % 640} ${1 + (i * 3) % 199}`);
  fs.writeFileSync(moves, lines.join('\n') + '\n');
  const nativeProgram = path.join(nativeBuild, 'zel');
  const nodeProgram = path.join(webBuild, 'node', 'zel');
  const startRuns = [];
  for (let i = 0; i < 5; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(nodeProgram, ['--version']);
    startRuns.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const start = median(startRuns);
  for (const [what, script, limit] of [['a 100,000-event session', session, 3], ['1,000,000 moves alone', moves, 2]]) {
    const native = timedReplay(nativeProgram, script, work);
    const node = timedReplay(nodeProgram, script, work);
    const ratio = node.ms / native.ms;
    console.log(`replay of ${what}, median of 5: native ${native.ms.toFixed(0)} ms, Node build ${node.ms.toFixed(0)} ms ` +
                `(${ratio.toFixed(2)} x; ${goal(ratio, limit)}), of which ${start.toFixed(0)} ms start Node and the runtime ` +
                `(${((node.ms - start) / native.ms).toFixed(2)} x without); final screens ${native.screen.equals(node.screen) ? 'equal' : 'DIFFER'}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
}

async function main() {
  replays();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-figures-'));
  const server = await serve(siteBesideBarePage(work));
  const address = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const chromium = (process.env.PATH || '').split(':').map((folder) => path.join(folder, 'chromium')).find((file) => fs.existsSync(file));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  try {
    await firstVisitBytes(browser);
    await titleTimes(browser, address);
    await saveTimes(browser, address);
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
