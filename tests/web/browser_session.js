// What the browser tests share: the native program playing the same script lines, the screen's
// layout on the canvas, the comparison of a page's display memory, canvas and stored files with
// the native program's, playing script lines as real mouse and key input, and a run of checks on
// the site served and Debian's chromium started.
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./static_server');

// The native program is the second argument of the tests that compare with it.
const nativeZel = process.argv[3] && path.resolve(process.argv[3]);

const screenWidth = 640, screenHeight = 200, bytesPerRow = 80, bankBytes = 8192;
const letterbox = [0x20, 0x20, 0x20];
const stepTimeoutMs = 10000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the window's title bar would show: the status line must show the same.
const startHint = 'right button: tools · U undo · C clear · Esc quit';
const statusOf = (...parts) => ['ZEL', ...parts].join(' — ');
const chooseTool = (tool) => [`move 400 ${10 * (tool - 1) + 5}`, 'down right', 'up'];
const clickAt = (x, y) => [`move ${x} ${y}`, 'down left', 'up'];
const drag = (from, to) => [`move ${from[0]} ${from[1]}`, 'down left', `move ${(from[0] + to[0]) >> 1} ${(from[1] + to[1]) >> 1}`,
  `move ${to[0]} ${to[1]}`, 'up'];

// --- the native program on the same lines ---
// With a dump name the run must end normally after dumping; without one its status is returned.
// `diskFull`: a picture cannot be written whole, as on a full disk: files are limited to the
// 16,384 bytes of a screen dump (32 blocks of 512 bytes in sh), the limit's signal ignored.
function runNative(folder, lines, dumpName, { diskFull = false, nativeArgs = [] } = {}) {
  const script = path.join(folder, '..', 'script.txt');
  const tones = path.join(folder, '..', 'tones.txt');
  const dump = dumpName && path.join(folder, '..', dumpName);
  fs.writeFileSync(script, [...lines, ...(dump ? [`dump ${dump}`] : []), ''].join('\n'));
  const args = ['--headless', '--script', script, '--tone-log', tones, ...nativeArgs];
  const run = diskFull
    ? spawnSync('sh', ['-c', 'trap "" XFSZ; ulimit -f 32; exec "$0" "$@"', nativeZel, ...args], { cwd: folder, encoding: 'utf8' })
    : spawnSync(nativeZel, args, { cwd: folder, encoding: 'utf8' });
  if (!dump) return { status: run.status };
  if (run.status !== 0) throw new Error(`the native program ended with ${run.status}: ${run.stdout}${run.stderr}`);
  return { screen: fs.readFileSync(dump), tones: fs.readFileSync(tones, 'utf8') };
}

// --- the screen's layout on the canvas, as the hosts fit it (the largest 4:3 rectangle) ---
function fitScreen(width, height) {
  let w, h;
  if (width * 3 > height * 4) { h = height; w = Math.floor((height * 4 + 1) / 3); } else { w = width; h = Math.floor((width * 3 + 2) / 4); }
  return { left: Math.floor((width - w) / 2), top: Math.floor((height - h) / 2), width: w, height: h };
}
const ceilDiv = (a, b) => Math.ceil(a / b);
function middleOf(start, length, cells, cell) {
  const first = ceilDiv(cell * length, cells), next = ceilDiv((cell + 1) * length, cells);
  return start + first + Math.floor(Math.max(0, next - first - 1) / 2);
}
const pixelOn = (memory, x, y) => (memory[(y & 1) * bankBytes + (y >> 1) * bytesPerRow + (x >> 3)] >> (7 - (x & 7))) & 1;

function firstCanvasDifference(memory, canvas) {
  const { width, height, rgba } = canvas;
  const layout = fitScreen(width, height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const inside = x >= layout.left && x < layout.left + layout.width && y >= layout.top && y < layout.top + layout.height;
      let want = letterbox;
      if (inside) {
        const column = Math.floor((x - layout.left) * screenWidth / layout.width);
        const row = Math.floor((y - layout.top) * screenHeight / layout.height);
        want = pixelOn(memory, column, row) ? [255, 255, 255] : [0, 0, 0];
      }
      const at = 4 * (y * width + x);
      if (rgba[at] !== want[0] || rgba[at + 1] !== want[1] || rgba[at + 2] !== want[2])
        return `canvas pixel (${x}, ${y}) is ${rgba.slice(at, at + 3).join(',')}, not ${want.join(',')}`;
    }
  }
  return null;
}

async function readCanvas(page) {
  const canvas = await page.evaluate(() => {
    const element = document.getElementById('screen');
    const data = element.getContext('2d').getImageData(0, 0, element.width, element.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: element.width, height: element.height, rgba: btoa(text) };
  });
  canvas.rgba = Buffer.from(canvas.rgba, 'base64');
  return canvas;
}

function firstMemoryDifference(got, want) {
  for (let i = 0; i < want.length; ++i) {
    if (got[i] === want[i]) continue;
    const bank = i >= bankBytes ? 1 : 0, offset = i % bankBytes;
    const row = 2 * Math.floor(offset / bytesPerRow) + bank, column = 8 * (offset % bytesPerRow);
    return `display memory byte ${i} (row ${row}, columns ${column}..${column + 7}) is ${got[i]}, not ${want[i]}`;
  }
  return null;
}

// --- the browser ---
function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(':')) {
    const candidate = path.join(folder, name);
    try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch { /* not here */ }
  }
  throw new Error(`no ${name} on PATH (scripts/install-deps --web installs it)`);
}

// Debian's chromium, headless, on a fresh profile.
function launchBrowser(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findOnPath('chromium'), headless: true, args });
}

async function waitFor(page, test, what, ...args) {
  try {
    await page.waitForFunction(test, { timeout: stepTimeoutMs, polling: 5 }, ...args);
  } catch {
    throw new Error(`the page never got to ${what}`);
  }
}

// The program has answered everything sent: it waits for input again, with nothing unread,
// after `since` waits, and a frame has passed for the canvas to show the last change.
async function settle(page, since) {
  await waitFor(page, (n) => zelPage.idle && zelPage.events.length === 0 && zelPage.idleWaits > n, 'wait for input', since);
  await sleep(40);
}

// The client point at the middle of screen pixel (x, y), the view first scrolled to show it where
// the page is magnified.
async function clientPoint(page, x, y) {
  const shape = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return { width: canvas.width, height: canvas.height };
  });
  const layout = fitScreen(shape.width, shape.height);
  const canvasX = middleOf(layout.left, layout.width, screenWidth, x) + 0.5;
  const canvasY = middleOf(layout.top, layout.height, screenHeight, y) + 0.5;
  return page.evaluate((canvasX, canvasY) => {
    const canvas = document.getElementById('screen');
    const view = zelTouch.view;
    let box = canvas.getBoundingClientRect();
    const scale = box.width / canvas.width;
    const viewBox = view.getBoundingClientRect();
    const cssX = box.left + canvasX * scale, cssY = box.top + canvasY * scale;
    if (cssX < viewBox.left || cssX >= viewBox.right) view.scrollLeft += cssX - (viewBox.left + viewBox.width / 2);
    if (cssY < viewBox.top || cssY >= viewBox.bottom) view.scrollTop += cssY - (viewBox.top + viewBox.height / 2);
    box = canvas.getBoundingClientRect();
    return { x: box.left + canvasX * scale, y: box.top + canvasY * scale };
  }, canvasX, canvasY);
}

const puppeteerKeys = { Space: 'Space', Esc: 'Escape', Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab' };

// `hold N`: the page's program polls on its own while nothing changes, which a stroke takes as
// the script's polls without a change.
async function play(page, line, pressed, { settles = true } = {}) {
  const since = await page.evaluate(() => zelPage.idleWaits);
  const [word, ...rest] = line.split(' ');
  const argument = line.slice(word.length + 1);
  if (word === 'move') {
    const at = await clientPoint(page, ...rest.map(Number));
    await page.mouse.move(at.x, at.y);
  } else if (word === 'down') {
    pressed.add(argument);
    await page.mouse.down({ button: argument });
  } else if (word === 'up') {
    for (const button of pressed) await page.mouse.up({ button });
    pressed.clear();
  } else if (word === 'hold') {
    await sleep(20);
  } else if (word === 'key') {
    if (puppeteerKeys[argument]) await page.keyboard.press(puppeteerKeys[argument]);
    else await page.keyboard.type(argument);
  } else if (word === 'type') {
    for (const character of argument) {
      const before = await page.evaluate(() => zelPage.idleWaits);
      await page.keyboard.type(character);
      await settle(page, before);
    }
    return;
  } else {
    throw new Error(`the browser test cannot play "${line}"`);
  }
  if (settles) await settle(page, since);
}

const pageMemory = async (page) => Buffer.from(await page.evaluate(() => Array.from(zelPage.readDisplayMemory())));
const pageStatus = (page) => page.evaluate(() => document.getElementById('status').textContent);
const storedOnPage = (page, name) => page.evaluate((name) => FS.analyzePath('/zel/' + name).exists ?
  Array.from(FS.readFile('/zel/' + name)) : null, name);

// The first pixel outside the crosshair's box at (x, y) where `memory` differs from `picture`.
function differenceOutsideCrosshair(memory, picture, x, y) {
  for (let row = 0; row < screenHeight; ++row)
    for (let column = 0; column < screenWidth; ++column) {
      if (Math.abs(column - x) <= 10 && Math.abs(row - y) <= 5) continue;
      const at = (row & 1) * bankBytes + (row >> 1) * bytesPerRow + (column >> 3), bit = 0x80 >> (column & 7);
      if ((memory[at] & bit) !== (picture[at] & bit)) return `pixel (${column}, ${row}) differs`;
    }
  return null;
}

// A grey ramp from black at the left to white at the right, as PNG bytes from the browser's encoder.
async function greyRamp(page, width, height) {
  const png = await page.evaluate(async (width, height) => {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, width, 0);
    gradient.addColorStop(0, '#000');
    gradient.addColorStop(1, '#fff');
    context.fillStyle = gradient;
    context.fillRect(0, 0, width, height);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, width, height);
  return Buffer.from(png, 'base64');
}

// --- the page against the native program ---
// The native program plays `lines` and dumps its screen as `dumpName`: the page's display memory
// and canvas pixels must be the same. Returns the native run (its screen and tones).
async function compareWithNative(page, folder, lines, dumpName, what, check, options = {}) {
  const native = runNative(folder, lines, dumpName, options);
  const memoryProblem = firstMemoryDifference(await pageMemory(page), native.screen);
  check(`${what}: display memory`, memoryProblem);
  if (memoryProblem && process.env.ZEL_WEB_FAILURES) {
    const shot = path.join(process.env.ZEL_WEB_FAILURES, `${what.replace(/[^A-Za-z0-9]+/g, '-')}`);
    await page.screenshot({ path: `${shot}.png` });
    fs.writeFileSync(`${shot}.native.bin`, native.screen);
  }
  check(`${what}: canvas pixels`, firstCanvasDifference(native.screen, await readCanvas(page)));
  return native;
}

// The file `name` the page stored must hold what the native program stored in `folder`.
async function compareStored(page, folder, name, what, check) {
  const stored = await storedOnPage(page, name);
  check(`${what}: ${name} stored as the native program stores it`,
    stored && Buffer.from(stored).equals(fs.readFileSync(path.join(folder, name))) ? null : 'it differs or is missing');
}

// The records of the site's database, read straight from IndexedDB: path -> bytes.
const storedRecords = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const request = indexedDB.open('/zel');
  request.onerror = () => reject(request.error);
  request.onsuccess = () => {
    const records = {};
    const cursor = request.result.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
    cursor.onsuccess = () => {
      const at = cursor.result;
      if (!at) { request.result.close(); resolve(records); return; }
      if (at.value && at.value.contents) records[at.key] = Array.from(at.value.contents);
      at.continue();
    };
  };
}));

const waitForTitle = (page, what = 'the title') =>
  waitFor(page, () => window.zelPage && zelPage.readDisplayMemory && zelPage.idle, what);
// The title shown and answered: the program waits for its first input.
async function titleShown(page, what = 'the title') {
  await waitForTitle(page, what);
  await settle(page, 0);
}

// Serves the site, starts chromium on a fresh profile in a work folder and runs `body` with them
// and `check(what, problem)`, which prints every check; the run fails when any check failed or
// `body` threw.
async function runChecks(workPrefix, siteDir, body) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), workPrefix));
  let passed = 0, failed = 0;
  const check = (what, problem) => {
    if (problem) { ++failed; console.log(`FAIL ${what}: ${problem}`); } else { ++passed; console.log(`ok   ${what}`); }
  };
  try {
    const server = await serve(siteDir);
    const address = `http://127.0.0.1:${server.address().port}/`;
    try {
      const browser = await launchBrowser(path.join(work, 'profile'));
      try {
        await body({ browser, address, work, check });
      } finally {
        await browser.close();
      }
    } finally {
      server.close();
    }
  } catch (error) {
    check('the run', error.stack);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

module.exports = {
  screenWidth, screenHeight, bytesPerRow, bankBytes, sleep, startHint, statusOf, chooseTool, clickAt, drag, runNative, fitScreen,
  middleOf, firstCanvasDifference, firstMemoryDifference, readCanvas, findOnPath, launchBrowser, waitFor, settle, clientPoint, play,
  pageMemory, pageStatus, storedOnPage, differenceOutsideCrosshair, greyRamp, storedRecords, waitForTitle, titleShown, compareWithNative,
  compareStored, runChecks,
};
