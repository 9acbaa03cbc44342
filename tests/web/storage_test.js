// The site's storage, tabs, ends of a run and offline use, in Debian's chromium driven through
// puppeteer-core: tabs that save and keep at the same time, Ctrl+C at the prompts, a reload after
// a save, the site after one visit with the server gone, damaged and full storage, and the
// server's compressed answers.
//   node storage_test.js SITE_DIR
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./static_server');
const {
  sleep, chooseTool, clickAt, drag, statusOf, startHint, launchBrowser, waitFor, waitForTitle, titleShown, settle, play, pageMemory,
  pageStatus, differenceOutsideCrosshair, greyRamp, storedRecords,
} = require('./browser_session');

const siteDir = path.resolve(process.argv[2]);
const pictureHeader = Buffer.from([0xfd, 0x00, 0xb8, 0x00, 0x00, 0x00, 0x40]);

let passed = 0, failed = 0;
function check(what, problem) {
  if (problem) { ++failed; console.log(`FAIL ${what}: ${problem}`); } else { ++passed; console.log(`ok   ${what}`); }
}

// A tab on the site past its title, with page errors counted as failures.
async function openTab(context, address, name) {
  const page = await context.newPage();
  page.on('pageerror', (error) => check(`${name}: the page runs without errors`, error.message));
  page.on('dialog', (dialog) => dialog.accept());
  await page.setViewport({ width: 1000, height: 700 });
  await page.goto(address);
  await titleShown(page, `the title in ${name}`);
  await playLines(page, ['key Space']);
  return page;
}

async function playLines(page, lines) {
  await page.bringToFront();
  const pressed = new Set();
  for (const line of lines) await play(page, line, pressed);
}

const saveAs = (name) => [...chooseTool(20), ...clickAt(320, 100), `type ${name}`, 'key Enter', 'key N'];
const loadOf = (name) => [...chooseTool(19), ...clickAt(320, 100), `type ${name}`, 'key Enter'];
const stripText = (page) => page.evaluate(() => document.getElementById('strip').textContent);
const keptOffers = (page) => page.$$eval('#kept .left', (lines) => lines.map((line) => line.textContent));

async function pressCtrlC(page) {
  await page.bringToFront();
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
}

// The display memory of a saved picture file must be on the screen (the crosshair aside).
const showsPicture = async (page, bytes) => differenceOutsideCrosshair(await pageMemory(page), bytes.subarray(7), 320, 100);

// Two tabs save different names; each sees the other's file within a second, and a third tab
// lists both and loads each.
async function checkTabsSaving(browser, address) {
  const context = await browser.createBrowserContext();
  const first = await openTab(context, address, 'tab A');
  const second = await openTab(context, address, 'tab B');
  await playLines(first, [...drag([40, 30], [180, 90]), ...saveAs('a.pic')]);
  await playLines(second, [...chooseTool(2), ...drag([300, 100], [500, 180]), ...saveAs('b.pic')]);
  await first.bringToFront();
  const seen = await first.waitForFunction(() => document.getElementById('files').textContent.includes('b.pic'),
    { timeout: 1000, polling: 20 }).then(() => true, () => false);
  check('a tab lists a file another tab saved within a second', seen ? null : `its strip says "${await stripText(first)}"`);
  await playLines(first, [...chooseTool(1), ...drag([100, 150], [140, 190]), ...saveAs('a2.pic')]);
  await sleep(200);

  const stored = await storedRecords(first);
  for (const name of ['a.pic', 'a2.pic', 'b.pic'])
    check(`${name} saved in one of two tabs is stored`, stored['/zel/' + name] ? null : `the records are ${Object.keys(stored).join(', ')}`);
  const third = await openTab(context, address, 'tab C');
  const listed = await third.evaluate(() => document.getElementById('files').textContent);
  check('a new tab lists the pictures both tabs saved', ['a.pic', 'a2.pic', 'b.pic'].every((n) => listed.includes(n)) ? null
    : `it lists "${listed}"`);
  for (const name of ['a.pic', 'b.pic']) {
    await playLines(third, loadOf(name));
    check(`a new tab loads ${name} saved in another`, await showsPicture(third, Buffer.from(stored['/zel/' + name])));
  }
  await playLines(first, loadOf('b.pic'));
  check('Load in one tab finds a picture saved in another', await showsPicture(first, Buffer.from(stored['/zel/b.pic'])));
  await context.close();
}

// Two tabs draw without saving and are closed: a new tab offers both drawings, and each recovers.
async function checkTabsKeeping(browser, address) {
  const context = await browser.createBrowserContext();
  const tabs = [await openTab(context, address, 'drawing tab A'), await openTab(context, address, 'drawing tab B')];
  await playLines(tabs[0], drag([40, 30], [180, 90]));
  await playLines(tabs[1], [...chooseTool(10), ...drag([400, 100], [440, 130])]);
  const drawings = [];
  for (const tab of tabs) {
    await tab.bringToFront();
    await waitFor(tab, () => FS.readdir('/zel/.kept').includes(zelStore.keepStem + '.pic'), 'the kept picture');
    await sleep(300);
    drawings.push(Buffer.from(await tab.evaluate(() => Array.from(FS.readFile('/zel/.kept/' + zelStore.keepStem + '.pic')))));
  }
  check('two tabs keep their unsaved pictures under names of their own',
    (await tabs[0].evaluate(() => zelStore.keepStem)) !== (await tabs[1].evaluate(() => zelStore.keepStem)) ? null : 'one name');
  check('a running tab is not offered another running tab\'s picture',
    (await keptOffers(tabs[0])).length === 0 ? null : `tab A offers ${await keptOffers(tabs[0])}`);
  for (const tab of tabs) await tab.close();

  const later = await openTab(context, address, 'the tab after');
  const offers = await keptOffers(later);
  check('both closed tabs\' drawings are offered', offers.length === 2 ? null : `the strip offers ${JSON.stringify(offers)}`);
  const recovered = [];
  for (let i = 0; i < 2; ++i) {
    const link = await later.$$('#kept .recover');
    if (!link.length) break;
    await Promise.all([later.waitForNavigation(), link[0].click()]);
    await waitForTitle(later, 'the title before a recovered picture');
    await settle(later, 0);
    await playLines(later, ['key Space', 'move 320 100']);
    const memory = await pageMemory(later);
    const index = drawings.findIndex((d) => differenceOutsideCrosshair(memory, d.subarray(7), 320, 100) === null);
    if (index >= 0) recovered.push(index);
  }
  check('each closed tab\'s drawing is recovered', recovered.sort().join() === '0,1' ? null : `recovered ${recovered.join()}`);
  await context.close();
}

// Ctrl+C at a prompt ends the run as natively, with the drawing kept; the page says so, offers
// Start again, and the new run offers the drawing.
async function checkBreaks(browser, address) {
  const prompts = [
    { name: 'the Save prompt', lines: [...chooseTool(20), ...clickAt(320, 100), 'type half'] },
    { name: 'the Text prompt', lines: [...chooseTool(12), ...clickAt(320, 100), 'type abc'] },
  ];
  for (const prompt of prompts) {
    const context = await browser.createBrowserContext();
    const page = await openTab(context, address, `Ctrl+C at ${prompt.name}`);
    await playLines(page, [...drag([40, 30], [180, 90]), 'move 320 100']);
    const drawn = await pageMemory(page);
    await playLines(page, prompt.lines);
    await pressCtrlC(page);
    await waitFor(page, () => zelPage.ended !== null, 'the end of the program');
    const told = await page.evaluate(() => document.getElementById('strip-message').textContent);
    check(`Ctrl+C at ${prompt.name} says what happened and offers Start again`,
      told.includes('*Break*') && told.includes('Start again') ? null : `the strip says "${told}"`);
    const status = await pageStatus(page);
    check(`after Ctrl+C at ${prompt.name} the status line says the program ended`, status === 'ZEL — ended' ? null : `"${status}"`);
    await Promise.all([page.waitForNavigation(), page.click('#start-again')]);
    await waitForTitle(page, 'the title after Start again');
    const offers = await keptOffers(page);
    check(`the drawing of a run ended by Ctrl+C at ${prompt.name} is offered`, offers.length === 1 ? null : JSON.stringify(offers));
    await Promise.all([page.waitForNavigation(), page.click('#kept .recover')]);
    await titleShown(page, 'the title before the recovered picture');
    await playLines(page, ['key Space', 'move 320 100']);
    const memory = await pageMemory(page);
    check(`the drawing of a run ended by Ctrl+C at ${prompt.name} is recovered`,
      differenceOutsideCrosshair(memory, drawn, 320, 100));
    await context.close();
  }
}

// Save removes the tab's kept files from storage: after a reload nothing is offered. Esc ends
// the run with Start again; ?recover with nothing left says so and starts as usual.
async function checkSaveThenReload(browser, address) {
  const context = await browser.createBrowserContext();
  const page = await openTab(context, address, 'save then reload');
  await playLines(page, drag([40, 30], [180, 90]));
  await waitFor(page, () => FS.readdir('/zel/.kept').includes(zelStore.keepStem + '.pic'), 'the kept picture');
  await playLines(page, saveAs('saved.pic'));
  await sleep(300);
  // The session's recording is no keep of the picture: it goes on past a save.
  const recordings = ['/zel/.kept/session.txt', '/zel/.kept/last-session.txt'];
  const kept = Object.keys(await storedRecords(page))
    .filter((p) => p.startsWith('/zel/.kept/') && !recordings.includes(p));
  check('a save removes the tab\'s kept files from storage', kept.length === 0 ? null : `left: ${kept.join(', ')}`);
  await page.reload();
  await waitForTitle(page, 'the title after the reload');
  check('after a save and a reload nothing is offered', (await keptOffers(page)).length === 0 ? null : `${await keptOffers(page)}`);

  await settle(page, 0);
  await playLines(page, ['key Space']);
  await page.keyboard.press('Escape');
  await waitFor(page, () => zelPage.ended !== null, 'the end after Esc');
  const told = await page.evaluate(() => document.getElementById('strip-message').textContent);
  check('Esc ends the run with Start again offered', told.includes('Start again') ? null : `the strip says "${told}"`);
  check('after Esc the status line says the program ended', (await pageStatus(page)) === 'ZEL — ended' ? null : await pageStatus(page));

  await page.goto(address + '?recover');
  await waitForTitle(page, 'the title of ?recover with nothing to recover');
  const said = await page.evaluate(() => document.getElementById('strip-message').textContent);
  check('?recover with nothing to recover says so', said.includes('no picture left unsaved') ? null : `the strip says "${said}"`);
  check('the status line shows the hint on the title', (await pageStatus(page)) === statusOf(startHint) ? null : await pageStatus(page));
  await context.close();
}

// After one visit the site opens with the server gone; a Save there is stored and is there
// when the server is back.
async function checkOffline(browser, server, port) {
  const context = await browser.createBrowserContext();
  const address = `http://127.0.0.1:${port}/`;
  const page = await openTab(context, address, 'the first visit');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 5000 }).catch(() => {});
  await new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
  await page.reload();
  const opened = await waitForTitle(page, 'the title offline').then(() => null, (error) => error.message);
  check('after one visit the site opens with the server gone', opened);
  if (!opened) {
    await settle(page, 0);
    await playLines(page, ['key Space', ...drag([40, 30], [180, 90]), ...saveAs('offline.pic')]);
    check('a Save works offline', (await page.evaluate(() => FS.analyzePath('/zel/offline.pic').exists)) ? null : 'no file');
  }
  if (!opened) {
    check('a timelapse offline before any made online says why there is none',
      await timelapseProblem(page).then((problem) => problem && problem.includes('could not be loaded') ? null : `it says ${problem}`));
  }
  let back = await serve(siteDir, port);
  await page.reload();
  await waitForTitle(page, 'the title back online');
  check('a picture saved offline is there back online',
    (await page.evaluate(() => document.getElementById('files').textContent)).includes('offline.pic') ? null : 'it is not listed');
  check('a timelapse is made online', await timelapseProblem(page));
  await new Promise((resolve) => { back.close(resolve); back.closeAllConnections(); });
  check('once one was made online, a timelapse is made offline', await timelapseProblem(page));
  back = await serve(siteDir, port);
  await context.close();
  return back;
}

// Makes a timelapse of the tab's session; what the page said went wrong, or null when it made one.
async function timelapseProblem(page) {
  return page.evaluate(() => Promise.race([
    zelShare.makeTimelapse().then(() => (zelShare.lastTimelapse ? null : zelShare.timelapseProblem || 'no GIF')),
    new Promise((resolve) => setTimeout(() => resolve('no answer in 20 s'), 20000)),
  ]));
}

// A record that is no file is listed as damaged and never loaded; a full store fails Save with
// error 61 and leaves the stored file as it was.
async function checkBadStorage(browser, address) {
  const context = await browser.createBrowserContext();
  const page = await openTab(context, address, 'bad storage');
  await playLines(page, [...drag([40, 30], [180, 90]), ...saveAs('whole.pic')]);
  await page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('/zel');
    request.onsuccess = () => {
      const files = request.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      files.put({ timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(10), size: 16391 }, '/zel/short.pic');
      files.put({ timestamp: new Date(), mode: 0o100666, contents: 'not bytes' }, '/zel/text.pic');
      files.put(42, '/zel/number.pic');
      files.transaction.oncomplete = () => { request.result.close(); resolve(); };
    };
  }));
  await page.reload();
  await waitForTitle(page, 'the title with damaged records');
  const strip = await stripText(page);
  for (const name of ['short.pic', 'text.pic', 'number.pic'])
    check(`a damaged record (${name}) is listed as damaged`, strip.includes(`${name} (damaged`) ? null : `the strip says "${strip}"`);
  await settle(page, 0);
  await playLines(page, ['key Space', ...loadOf('short.pic')]);
  check('a damaged record is never loaded', (await pageStatus(page)) === statusOf('error 53: file not found: short.pic') ? null
    : `the status line shows "${await pageStatus(page)}"`);
  await playLines(page, ['key Space']);

  const before = (await storedRecords(page))['/zel/whole.pic'];
  await page.evaluate(() => {
    const put = window.originalPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      if (String(args[1]).startsWith('/zel/')) throw new DOMException('the store is full', 'QuotaExceededError');
      return put.apply(this, args);
    };
  });
  await playLines(page, [...chooseTool(1), ...drag([300, 100], [400, 150]), ...saveAs('whole.pic')]);
  check('a Save into a full store shows error 61', (await pageStatus(page)) === statusOf('error 61: disk full: whole.pic') ? null
    : `the status line shows "${await pageStatus(page)}"`);
  const after = await storedRecords(page);
  check('a Save into a full store leaves the stored file as it was',
    Buffer.from(after['/zel/whole.pic'] || []).equals(Buffer.from(before || [1])) ? null : 'it changed');
  check('a Save into a full store leaves no other record',
    Object.keys(after).filter((p) => !p.startsWith('/zel/.kept/')).sort().join() === '/zel/short.pic,/zel/text.pic,/zel/whole.pic'
      ? null : Object.keys(after).join(', '));

  // Another tab opens a newer version of the database: this tab's connection closes, and its
  // Save fails with the device error, leaving the stored file.
  await playLines(page, ['key Space']);
  await page.evaluate(() => new Promise((resolve) => {
    IDBObjectStore.prototype.put = window.originalPut;
    const request = indexedDB.open('/zel', 22);
    request.onsuccess = () => { request.result.close(); resolve(); };
  }));
  await playLines(page, [...chooseTool(3), ...drag([20, 20], [600, 180]), ...saveAs('whole.pic')]);
  check('a Save into a store another tab changed shows error 57', (await pageStatus(page)) === statusOf('error 57: device I/O error: whole.pic')
    ? null : `the status line shows "${await pageStatus(page)}"`);
  const changed = await storedRecords(page);
  check('a Save into a store another tab changed leaves the stored file as it was',
    Buffer.from(changed['/zel/whole.pic'] || []).equals(Buffer.from(before || [1])) ? null : 'it changed');
  await context.close();
}

// The page's controls keep their keys; an image dropped on the page is reduced as the strip says.
async function checkPageControls(browser, address) {
  const context = await browser.createBrowserContext();
  const page = await openTab(context, address, 'page controls');
  await page.focus('#reduction');
  await page.keyboard.press('ArrowDown');
  const [value, events] = await page.evaluate(() => [document.getElementById('reduction').value, zelPage.events.length]);
  check('a focused page control takes the arrow keys', value === 'ordered' && events === 0 ? null
    : `the choice is ${value}, ${events} events for the program`);
  await page.select('#reduction', 'diffusion');
  const ramp = await page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'ramp.png', { type: 'image/png' }));
    const handled = zelPage.dropsHandled;
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    while (zelPage.dropsHandled === handled) await new Promise((resolve) => setTimeout(resolve, 10));
    return [Array.from(FS.readFile('/zel/ramp.pic')), Array.from(await zelPage.pictureOf(bytes, 'diffusion'))];
  }, (await greyRamp(page, 320, 100)).toString('base64'));
  check('a dropped image uses the reduction chosen in the strip', Buffer.from(ramp[0]).equals(Buffer.from(ramp[1])) ? null : 'it does not');
  await context.close();
}

// make serve: compressed copies with their Content-Encoding, HEAD, and a static host's headers.
async function checkServing(port) {
  const ask = (method, name, encoding) => new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: '/' + name,
      headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
    request.end();
  });
  const wasm = fs.readFileSync(path.join(siteDir, 'zel.wasm'));
  const cases = [
    { encoding: 'gzip, deflate, br', want: 'br', decode: zlib.brotliDecompressSync },
    { encoding: 'gzip', want: 'gzip', decode: zlib.gunzipSync },
    { encoding: 'br;q=0, gzip', want: 'gzip', decode: zlib.gunzipSync },
    { encoding: '', want: undefined, decode: (bytes) => bytes },
  ];
  for (const c of cases) {
    const answer = await ask('GET', 'zel.wasm', c.encoding);
    check(`make serve answers "Accept-Encoding: ${c.encoding}" with ${c.want || 'no encoding'}`,
      answer.headers['content-encoding'] === c.want && c.decode(answer.body).equals(wasm) &&
        answer.headers['content-type'] === 'application/wasm' ? null
        : `${answer.headers['content-encoding']}, ${answer.headers['content-type']}, ${answer.body.length} bytes`);
  }
  const head = await ask('HEAD', '', 'br');
  const page = fs.readFileSync(path.join(siteDir, 'index.html.br'));
  check('make serve answers HEAD with the headers of GET and no body',
    head.status === 200 && head.body.length === 0 && Number(head.headers['content-length']) === page.length &&
      head.headers['content-type'] === 'text/html; charset=utf-8' && head.headers['cache-control'] === 'no-cache' &&
      head.headers.etag ? null : `${head.status}, ${JSON.stringify(head.headers)}`);
  const tag = (await ask('HEAD', 'zel.js', '')).headers.etag;
  const revalidated = await new Promise((resolve) => http.get({ host: '127.0.0.1', port, path: '/zel.js',
    headers: { 'If-None-Match': tag } }, (response) => { response.resume(); resolve(response.statusCode); }));
  check('make serve answers a request for a file unchanged since with 304', revalidated === 304 ? null : `${revalidated}`);
  const missing = await ask('GET', 'nothere.js', 'br');
  const escape = await ask('GET', '..%2fMakefile', '');
  check('make serve answers 404 for a missing file and one outside its folder',
    missing.status === 404 && escape.status === 404 ? null : `${missing.status}, ${escape.status}`);
  check('make serve refuses other methods', (await ask('POST', 'index.html', '')).status === 405 ? null : 'it does not');
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-web-storage-'));
  let server = await serve(siteDir);
  const port = server.address().port;
  const address = `http://127.0.0.1:${port}/`;
  const browser = await launchBrowser(path.join(work, 'profile'));
  try {
    await checkServing(port);
    await checkTabsSaving(browser, address);
    await checkTabsKeeping(browser, address);
    await checkBreaks(browser, address);
    await checkSaveThenReload(browser, address);
    await checkBadStorage(browser, address);
    await checkPageControls(browser, address);
    server = await checkOffline(browser, server, port);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
  console.log(`FAIL ${error.message}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exitCode = 1;
});
