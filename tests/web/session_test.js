// The site in a real browser against the native program: Debian's chromium, driven through
// puppeteer-core, plays a session of script lines as real mouse and key input, one event at a
// time (each seen by the program before the next is sent). After each step the page's display
// memory, its canvas pixels, and at the end of each run its tones and stored files are compared
// with the native headless program playing the same lines.
//   node session_test.js SITE_DIR NATIVE_ZEL
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const {
  screenWidth, screenHeight, bytesPerRow, bankBytes, sleep, startHint, statusOf, chooseTool, clickAt, drag, runNative,
  firstMemoryDifference, waitFor, waitForTitle, settle, play, pageMemory, pageStatus, storedOnPage, differenceOutsideCrosshair, greyRamp, storedRecords, titleShown,
  compareWithNative, compareStored, runChecks,
} = require('./browser_session');

const [siteDir, nativeZel] = process.argv.slice(2).map((p) => path.resolve(p));

// Each run is one start of the page (a reload between runs); the folder carries over.
const runs = [
  [
    { name: 'the title', lines: [] },
    { name: 'the blank picture', lines: ['key Space'], status: statusOf(startHint) },
    { name: 'the menu held open', lines: ['move 400 85', 'down right', 'move 400 86'] },
    { name: 'the circle chosen', lines: ['up'], status: statusOf('9. Circle') },
    { name: 'a circle', lines: drag([200, 100], [260, 130]), status: statusOf('9. Circle', '*new picture') },
    { name: 'a box', lines: [...chooseTool(1), ...drag([40, 30], [180, 90])] },
    { name: 'a line', lines: [...chooseTool(3), ...drag([20, 180], [600, 20])] },
    { name: 'a filled box', lines: [...chooseTool(2), ...drag([420, 140], [520, 190])] },
    { name: 'free-hand', lines: [...chooseTool(6), 'move 300 40', 'down left', 'hold 1', 'move 310 45', 'move 330 47', 'move 350 60', 'up'] },
    { name: 'undo of the free-hand stroke', lines: ['key U'] },
    { name: 'save with a loader', lines: [...chooseTool(20), ...clickAt(320, 100), 'type art.pic', 'key Enter', 'key Y',
      'type art.bas', 'key Enter'], status: statusOf('20. Save', 'art.pic') },
  ],
  [
    { name: 'the title after a reload', lines: [] },
    { name: 'the saved picture loaded', lines: ['key Space', ...chooseTool(19), ...clickAt(320, 100), 'type art.pic', 'key Enter'],
      status: statusOf('19. Load', 'art.pic') },
    { name: 'the error screen for a missing file', lines: [...chooseTool(19), ...clickAt(320, 100), 'type nothere.pic', 'key Enter'],
      status: statusOf('error 53: file not found: nothere.pic') },
    { name: 'back from the error screen', lines: ['key Space'] },
    { name: 'quit', lines: ['key Esc'], ends: true },
  ],
  // ?pic=NAME names the picture loaded after the title, as the command line does.
  Object.assign([
    { name: 'the title before ?pic=art.pic', lines: [] },
    { name: 'the picture named in the address', lines: ['key Space'] },
  ], { query: '?pic=art.pic', nativeArgs: ['art.pic'] }),
];

// A browser that refuses storage (as private windows may): Save fails as on a full disk. It runs
// on a screen of two device pixels to a CSS pixel.
const refusedStorageRun = [
  { name: 'the title without storage', lines: [] },
  { name: 'a box', lines: ['key Space', ...drag([100, 50], [300, 150])] },
  { name: 'the error screen of a save', lines: [...chooseTool(20), ...clickAt(320, 100), 'type kept.pic', 'key Enter', 'key N'] },
];

function refuseStorage() {
  Object.defineProperty(window, 'indexedDB', {
    get() { return { open() { throw new DOMException('storage is refused', 'SecurityError'); } }; },
  });
}

async function playRuns(page, runs, folder, address, check, options = {}) {
  page.on('pageerror', (error) => check('the page runs without errors', error.message));
  // The reload between runs answers the page's question about leaving.
  page.on('dialog', (dialog) => dialog.accept());
  const deviceScaleFactor = options.deviceScaleFactor || 1;
  await page.setViewport({ width: 1200, height: 800, deviceScaleFactor });
  for (const [runIndex, run] of runs.entries()) {
    if (run.query) await page.goto(address + run.query);
    else if (runIndex === 0) await page.goto(address);
    else await page.reload();
    const runOptions = { ...options, nativeArgs: run.nativeArgs || [] };
    await titleShown(page);
    const sizes = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { pixels: canvas.width, css: canvas.getBoundingClientRect().width, height: canvas.height };
    });
    check(`run ${runIndex + 1}: the canvas has a pixel for each device pixel (ratio ${deviceScaleFactor})`,
      Math.abs(sizes.pixels - sizes.css * deviceScaleFactor) < 1 ? null : `${sizes.pixels} pixels over ${sizes.css} CSS pixels`);
    // The page's text shows after the title's frame; the canvas keeps its size then.
    await waitFor(page, () => document.body.classList.contains('shown'), 'the page\'s text');
    const shownSizes = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { pixels: canvas.width, css: canvas.getBoundingClientRect().width, height: canvas.height };
    });
    check(`run ${runIndex + 1}: the canvas keeps its size when the page's text shows`,
      shownSizes.pixels === sizes.pixels && shownSizes.css === sizes.css && shownSizes.height === sizes.height ? null
        : `${sizes.pixels} x ${sizes.height} became ${shownSizes.pixels} x ${shownSizes.height}`);
    const lines = [];
    const pressed = new Set();
    for (const [stepIndex, step] of run.entries()) {
      for (const line of step.lines) {
        await play(page, line, pressed, { settles: !step.ends });
        lines.push(line);
      }
      const what = `run ${runIndex + 1}, ${step.name}`;
      if (step.ends) {
        await waitFor(page, () => zelPage.ended !== null, 'the end of the program');
        const nativeEnd = runNative(folder, lines, null, runOptions);
        check(`${what}: both programs ended`, nativeEnd.status === 0 ? null : `the native program ended with ${nativeEnd.status}`);
        continue;
      }
      const native = await compareWithNative(page, folder, lines, `step-${runIndex}-${stepIndex}.bin`, what, check, runOptions);
      if (step.status) {
        const status = await page.evaluate(() => document.getElementById('status').textContent);
        check(`${what}: the status line`, status === step.status ? null : `it shows "${status}", not "${step.status}"`);
      }
      if (stepIndex === run.length - 1 || run[stepIndex + 1].ends) {
        // Queued tones are taken at their time: the last cue may still be sounding.
        const entries = native.tones.split('\n').length - 1;
        await page.waitForFunction((n) => zelPage.tonesTaken.length >= n, { timeout: 5000 }, entries).catch(() => {});
        const tones = await page.evaluate(() => zelPage.tonesTaken.join(''));
        check(`${what}: the tones taken`, tones === native.tones ? null :
          `the page took ${tones.split('\n').length - 1} entries, the native program queued ${native.tones.split('\n').length - 1}`);
        for (const name of fs.readdirSync(folder).sort()) await compareStored(page, folder, name, what, check);
      }
    }
  }
}

// The speaker's worklet rendered offline: a 440 Hz entry of 100 ticks must last its ticks in
// samples, at 1,193,180 / 2711 Hz, starting and ending with a ramp.
async function checkSpeaker(page, check) {
  const rendered = await page.evaluate(async () => {
    const rate = 48000;
    const context = new OfflineAudioContext(1, rate / 2, rate);
    await context.audioWorklet.addModule('zel-audio.js');
    const node = new AudioWorkletNode(context, 'zel-speaker', { processorOptions: { entries: [[440, 100]] } });
    node.connect(context.destination);
    const samples = (await context.startRendering()).getChannelData(0);
    let first = -1, last = -1, crossings = 0;
    for (let i = 0; i < samples.length; ++i) {
      if (samples[i] === 0) continue;
      if (first < 0) first = i;
      last = i;
      if (i > 0 && samples[i - 1] * samples[i] < 0) ++crossings;
    }
    return { first, last, crossings, start: Math.abs(samples[first]), peak: Math.max(...samples.map(Math.abs)) };
  });
  const wantSamples = 100 * 2048 * 48000 / 1193180;
  const heard = rendered.last - rendered.first + 1;
  const frequency = rendered.crossings / 2 / (heard / 48000);
  const wantHz = 1193180 / Math.floor(1193180 / 440);
  check('the speaker sounds an entry for its ticks (within the 1 ms ramp)',
    Math.abs(heard - wantSamples) <= 48 ? null : `it sounded ${heard} samples, not ${wantSamples.toFixed(1)}`);
  check('the speaker plays the divided frequency', Math.abs(frequency - wantHz) / wantHz < 0.01 ? null
    : `it played ${frequency.toFixed(2)} Hz, not ${wantHz.toFixed(2)} Hz`);
  check('the speaker ramps the sound in', rendered.start < rendered.peak / 10 ? null : `its first sample is ${rendered.start}`);
}

// PNG in the page: a stored picture's download imports back natively to the same file; images
// given to the page become the pictures `zel convert` makes of them, whatever the reduction; an
// image the browser cannot decode gets a line in the strip and stores nothing.
async function checkImages(page, pictureFolder, work, check) {
  const folder = path.join(work, 'images');
  fs.mkdirSync(folder);
  const convert = (...args) => {
    const run = spawnSync(nativeZel, ['convert', ...args], { cwd: folder, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`zel convert ${args.join(' ')}: ${run.stderr}`);
  };
  const picture = fs.readFileSync(path.join(pictureFolder, 'art.pic'));
  const png = await page.evaluate(async () => {
    const bytes = new Uint8Array(await (await zelPage.pngOf('art.pic')).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  fs.writeFileSync(path.join(folder, 'download.png'), Buffer.from(png, 'base64'));
  convert('download.png', 'download.pic');
  check('the PNG download of a picture imports back to the same file',
    fs.readFileSync(path.join(folder, 'download.pic')).equals(picture) ? null : 'it does not');

  // A grey ramp, for the dithers.
  fs.writeFileSync(path.join(folder, 'ramp.png'), await greyRamp(page, 300, 120));
  fs.copyFileSync(path.join(pictureFolder, 'art.pic'), path.join(folder, 'art.pic'));
  convert('--view', 'art.pic', 'view.png');
  convert('art.pic', 'screen.png');
  const cases = [
    { file: 'view.png', reduction: 'threshold', args: [] },
    { file: 'screen.png', reduction: 'threshold', args: [] },
    { file: 'ramp.png', reduction: 'threshold', args: [] },
    { file: 'ramp.png', reduction: 'ordered', args: ['--dither=ordered'] },
    { file: 'ramp.png', reduction: 'diffusion', args: ['--dither=diffusion'] },
  ];
  for (const c of cases) {
    convert(...c.args, c.file, 'expected.pic');
    const made = await page.evaluate(async (bytes, reduction) =>
      Array.from(await zelPage.pictureOf(Uint8Array.from(atob(bytes), (ch) => ch.charCodeAt(0)), reduction)),
    fs.readFileSync(path.join(folder, c.file)).toString('base64'), c.reduction);
    check(`${c.file} given to the page with ${c.reduction} becomes the picture zel convert makes`,
      Buffer.from(made).equals(fs.readFileSync(path.join(folder, 'expected.pic'))) ? null : 'it does not');
  }

  fs.writeFileSync(path.join(folder, 'broken.png'), Buffer.from('\x89PNG\r\n\x1a\nnot an image at all'));
  const picker = await page.$('#picker');
  await picker.uploadFile(path.join(folder, 'broken.png'));
  await waitFor(page, () => document.getElementById('strip-message').textContent.includes('cannot decode'), 'a line about the image');
  check('an image the browser cannot decode stores nothing',
    (await page.evaluate(() => FS.analyzePath('/zel/broken.pic').exists || FS.analyzePath('/zel/broken.png').exists)) ? 'it stored a file' : null);
}

// Files dropped on the page while the program runs load as Load loads them: a picture (stored
// under its name), an image the browser decodes (as the threshold's picture), a file that is no
// picture (Load's error screen, nothing stored); an image the browser cannot decode gets a line
// in the strip and changes nothing.
async function dropFile(page, name, type, bytes) {
  const [since, handled] = await page.evaluate(() => [zelPage.idleWaits, zelPage.dropsHandled]);
  await page.evaluate((name, type, data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name, { type }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, name, type, bytes.toString('base64'));
  await waitFor(page, (n) => zelPage.dropsHandled > n && zelPage.droppedFiles.length === 0, `the drop of ${name}`, handled);
  await settle(page, since);
}

async function checkDrops(page, pictureFolder, work, check) {
  const folder = path.join(work, 'drops');
  fs.mkdirSync(folder);
  const picture = fs.readFileSync(path.join(pictureFolder, 'art.pic'));
  const pressed = new Set();
  await page.reload();
  await titleShown(page);
  await play(page, 'key Space', pressed);
  await play(page, 'move 320 100', pressed);
  const blank = await pageMemory(page);
  const tonesBefore = await page.evaluate(() => zelPage.tonesTaken.length);

  await dropFile(page, 'dropped.pic', '', picture);
  check('a dropped picture is shown', differenceOutsideCrosshair(await pageMemory(page), picture.subarray(7), 320, 100));
  const stored = await storedOnPage(page, 'dropped.pic');
  check('a dropped picture is stored under its name', stored && Buffer.from(stored).equals(picture) ? null : 'it is not');
  check('a dropped picture has the status line name it', (await pageStatus(page)) === statusOf(startHint, 'dropped.pic') ? null
    : `it shows "${await pageStatus(page)}"`);
  await page.waitForFunction((n) => zelPage.tonesTaken.length > n, { timeout: 5000 }, tonesBefore).catch(() => {});
  check('a dropped picture sounds the file cue', (await page.evaluate(() => zelPage.tonesTaken.length)) > tonesBefore ? null : 'no tone');
  await play(page, 'key U', pressed);
  const undone = await pageMemory(page);
  check('undo after a drop brings back the picture before it', firstMemoryDifference(undone, blank));

  // The same file that is no picture, given to the native program's Load.
  const notPicture = Buffer.from('these are not the bytes of a picture\n');
  fs.writeFileSync(path.join(folder, 'notes.txt'), notPicture);
  await dropFile(page, 'notes.txt', 'text/plain', notPicture);
  const native = runNative(folder, ['key Space', ...chooseTool(19), ...clickAt(320, 100), 'type notes.txt', 'key Enter'], 'notes.bin');
  check('a dropped file that is no picture gets the error screen of Load', firstMemoryDifference(await pageMemory(page), native.screen));
  check('a dropped file that is no picture has the status line name the error',
    (await pageStatus(page)).startsWith(statusOf('error ')) ? null : `it shows "${await pageStatus(page)}"`);
  check('a dropped file that is no picture is not stored', (await storedOnPage(page, 'notes.txt')) ? 'it is stored' : null);
  await play(page, 'key Space', pressed);

  // An image: the same picture zel convert makes with its default reduction.
  const ramp = await greyRamp(page, 320, 100);
  fs.writeFileSync(path.join(folder, 'ramp.png'), ramp);
  const converted = spawnSync(nativeZel, ['convert', 'ramp.png', 'ramp.pic'], { cwd: folder, encoding: 'utf8' });
  if (converted.status !== 0) throw new Error(`zel convert ramp.png: ${converted.stderr}`);
  const wantRamp = fs.readFileSync(path.join(folder, 'ramp.pic'));
  await dropFile(page, 'ramp.png', 'image/png', ramp);
  const rampStored = await storedOnPage(page, 'ramp.pic');
  check('a dropped image is stored as the picture zel convert makes', rampStored && Buffer.from(rampStored).equals(wantRamp) ? null
    : 'it is not');
  check('a dropped image is shown as that picture', differenceOutsideCrosshair(await pageMemory(page), wantRamp.subarray(7), 320, 100));

  const before = await pageMemory(page);
  await dropFile(page, 'broken.png', 'image/png', Buffer.from('\x89PNG\r\n\x1a\nnot an image at all'));
  const line = await page.evaluate(() => document.getElementById('strip-message').textContent);
  check('a dropped image the browser cannot decode gets one line in the strip',
    line === 'broken.png: the browser cannot decode this image' ? null : `the strip says "${line}"`);
  check('a dropped image the browser cannot decode stores nothing',
    (await storedOnPage(page, 'broken.pic')) || (await storedOnPage(page, 'broken.png')) ? 'it stored a file' : null);
  check('a dropped image the browser cannot decode leaves the screen', firstMemoryDifference(await pageMemory(page), before));
}

// The picture being drawn is kept in the browser's storage; after a crash (a reload the program
// did not see coming) the strip offers it, and Recover starts the program on it under the name it
// was last loaded or saved as, unsaved.
const keptOnPage = (page) => page.evaluate(() => FS.readdir('/zel/.kept').filter((n) => n.endsWith('.pic'))
  .map((n) => ({ name: n, bytes: Array.from(FS.readFile('/zel/.kept/' + n)) })));

async function checkKeeping(page, check) {
  const pressed = new Set();
  for (const line of [...chooseTool(1), ...drag([60, 40], [200, 120]), 'move 320 100']) await play(page, line, pressed);
  const drawn = await pageMemory(page);
  await waitFor(page, () => FS.readdir('/zel/.kept').some((n) => n === zelStore.keepStem + '.pic'), 'the kept picture');
  await sleep(500);
  const [kept] = await keptOnPage(page);
  const keptPicture = Buffer.from(kept.bytes);
  check('the picture being drawn is kept whole in the picture file format',
    keptPicture.length === 16391 && keptPicture[0] === 0xfd ? differenceOutsideCrosshair(drawn, keptPicture.subarray(7), 320, 100)
      : `the kept file has ${keptPicture.length} bytes`);
  check('the running tab does not offer its own kept picture',
    (await page.evaluate(() => document.getElementById('kept').textContent)) === '' ? null : 'it does');

  await page.reload();
  await waitForTitle(page, 'the title after the crash');
  const stored = await storedRecords(page);
  check('after a crash the kept picture is still in the browser',
    Buffer.from(stored['/zel/.kept/' + kept.name] || []).equals(keptPicture) ? null
      : `the kept records are ${Object.keys(stored).filter((p) => p.includes('.kept')).join(', ')}`);
  const offer = await page.evaluate(() => document.getElementById('kept').textContent);
  check('after a crash the strip offers the kept picture', offer.includes('left unsaved') && offer.includes('Recover') ? null
    : `the strip says "${offer}"`);
  const lastName = (/last loaded or saved as ([^:]+):/.exec(offer) || [])[1];

  await Promise.all([page.waitForNavigation(), page.click('.recover')]);
  await titleShown(page, 'the title before the recovered picture');
  await play(page, 'key Space', pressed);
  await play(page, 'move 320 100', pressed);
  check('Recover starts the program on the kept picture', differenceOutsideCrosshair(await pageMemory(page), keptPicture.subarray(7), 320, 100));
  check('a recovered picture has the name it was last loaded or saved under, unsaved',
    lastName && (await pageStatus(page)) === statusOf(startHint, '*' + lastName) ? null
      : `the status line shows "${await pageStatus(page)}" (the offer named ${lastName})`);
}

// --- sharing: the recording, the timelapse and links, each against the native program ---
const pictureNow = async (page) => Buffer.from(await page.evaluate(() => {
  const at = Module._zelPictureNow();
  return Array.from(HEAPU8.subarray(at, at + 16384));
}));

// A load of the page, also where only the part after # changes.
async function startPage(page, address, what) {
  await page.goto('about:blank');
  await page.goto(address);
  await titleShown(page, what);
}

async function checkRecordingAndTimelapse(page, work, address, check) {
  await startPage(page, address, 'the title of a recorded run');
  const pressed = new Set();
  const lines = ['key Space', ...chooseTool(9), ...drag([200, 100], [260, 130]), ...chooseTool(2), ...drag([420, 140], [520, 190]),
    ...chooseTool(6), 'move 300 40', 'down left', 'hold 1', 'move 310 45', 'move 350 60', 'up', 'move 320 100'];
  for (const line of lines) await play(page, line, pressed);
  const replay = path.join(work, 'replay');
  fs.mkdirSync(replay);
  const script = path.join(replay, 'recording.txt');
  fs.writeFileSync(script, await page.evaluate(() => zelShare.recordingText()));
  const native = spawnSync(nativeZel, ['--headless', '--script', script, '--dump-screen', 'end.bin', '--tone-log', 'tones.txt'],
    { cwd: replay, encoding: 'utf8' });
  check('Download recording gives a script the native program replays', native.status === 0 ? null : native.stdout + native.stderr);
  if (native.status !== 0) return;
  check('Download recording replays natively to the same picture',
    firstMemoryDifference(await pictureNow(page), fs.readFileSync(path.join(replay, 'end.bin'))));
  const nativeTones = fs.readFileSync(path.join(replay, 'tones.txt'), 'utf8');
  await page.waitForFunction((n) => zelPage.tonesTaken.length >= n, { timeout: 5000 }, nativeTones.split('\n').length - 1).catch(() => {});
  const tones = await page.evaluate(() => zelPage.tonesTaken.join(''));
  check('Download recording replays natively to the same tone log', tones === nativeTones ? null
    : `the page took ${tones.split('\n').length - 1} entries, the replay queued ${nativeTones.split('\n').length - 1}`);

  await page.evaluate(() => zelShare.makeTimelapse());
  const gif = await page.evaluate(() => zelShare.lastTimelapse && Array.from(zelShare.lastTimelapse));
  const timelapse = spawnSync(nativeZel, ['timelapse', script, 'native.gif'], { cwd: replay, encoding: 'utf8' });
  check('Download timelapse makes the GIF the native timelapse of the recording makes',
    !gif ? `the page made none: ${await page.evaluate(() => zelShare.timelapseProblem)}`
      : timelapse.status !== 0 ? timelapse.stderr
        : Buffer.from(gif).equals(fs.readFileSync(path.join(replay, 'native.gif'))) ? null : 'the GIFs differ');

  await page.evaluate(() => zelShare.copyLink());
  const link = await page.evaluate(() => zelShare.lastLink);
  check('Copy link makes a link to this page', link.startsWith(address + '#pic=') ? null : link);
  const read = spawnSync(nativeZel, ['link', '--read', link, 'linked.pic'], { cwd: replay, encoding: 'utf8' });
  check('a link made in the page decodes natively to the picture', read.status !== 0 ? read.stderr
    : firstMemoryDifference(fs.readFileSync(path.join(replay, 'linked.pic')).subarray(7), await pictureNow(page)));
}

async function checkLinks(page, work, address, check) {
  const picture = Buffer.alloc(16391);
  Buffer.from([0xfd, 0x00, 0xb8, 0x00, 0x00, 0x00, 0x40]).copy(picture);
  for (let row = 0; row < screenHeight; ++row)
    for (let column = 0; column < screenWidth; ++column)
      if (((column >> 4) + Math.floor(row / 5)) % 2) picture[7 + (row & 1) * bankBytes + (row >> 1) * bytesPerRow + (column >> 3)] |= 0x80 >> (column & 7);
  fs.writeFileSync(path.join(work, 'stripes.pic'), picture);
  const made = spawnSync(nativeZel, ['link', '--base', address, 'stripes.pic'], { cwd: work, encoding: 'utf8' });
  check('zel link makes a link', made.status === 0 ? null : made.stderr);
  const pressed = new Set();
  await startPage(page, made.stdout.trim(), 'the title of a shared picture');
  for (const line of ['key Space', 'move 320 100']) await play(page, line, pressed);
  check('a link made natively opens in the browser to the same display memory',
    differenceOutsideCrosshair(await pageMemory(page), picture.subarray(7), 320, 100));
  check('the shared picture is named shared.pic', (await pageStatus(page)) === statusOf(startHint, 'shared.pic') ? null
    : `the status line shows "${await pageStatus(page)}"`);
  await page.evaluate(() => new Promise((resolve) => FS.syncfs(false, resolve)));
  await startPage(page, address, 'the title after a shared picture');
  check('a shared picture is not stored until it is saved', (await storedOnPage(page, 'shared.pic')) ? 'it is stored' : null);

  const zlib = require('zlib');
  const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
  const bad = [
    ['not base64url', '!!x', 'is not base64url'],
    ['no deflate stream', base64url(Buffer.from('this is not deflated')), 'does not inflate'],
    ['a bomb', base64url(zlib.deflateRawSync(Buffer.alloc(1 << 24))), 'inflates to more than a picture file'],
    ['not a picture', base64url(zlib.deflateRawSync(picture.subarray(0, 100))), 'does not carry a picture file'],
  ];
  for (const [index, [what, data, line]] of bad.entries()) {
    await startPage(page, `${address}?bad=${index}#pic=${data}`, `the title after a link that is ${what}`);
    const message = await page.evaluate(() => document.getElementById('strip-message').textContent);
    await play(page, 'key Space', pressed);
    await play(page, 'move 320 100', pressed);
    check(`a link that is ${what} gets one line in the strip`, message.includes(line) ? null : `the strip says "${message}"`);
    check(`a link that is ${what} shows the blank screen`,
      differenceOutsideCrosshair(await pageMemory(page), Buffer.alloc(16384), 320, 100));
    check(`a link that is ${what} stores nothing`, (await storedOnPage(page, 'shared.pic')) ? 'shared.pic is stored' : null);
  }
}

// The runs, then the rest of the page against the native program, then a browser that refuses storage.
runChecks('zel-web-test-', siteDir, async ({ browser, address, work, check }) => {
  const folder = path.join(work, 'folder');
  fs.mkdirSync(folder);
  const page = await browser.newPage();
  await playRuns(page, runs, folder, address, check);
  await checkImages(page, folder, work, check);
  await checkDrops(page, folder, work, check);
  await checkKeeping(page, check);
  await checkRecordingAndTimelapse(page, work, address, check);
  await checkLinks(page, work, address, check);
  check('the page started its speaker with the first click or key',
    (await page.evaluate(() => speaker.node !== null && speaker.context.state !== 'closed')) ? null : 'it did not');
  await checkSpeaker(page, check);
  const context = await browser.createBrowserContext();
  const refusing = await context.newPage();
  await refusing.evaluateOnNewDocument(refuseStorage);
  const emptyFolder = path.join(work, 'refused');
  fs.mkdirSync(emptyFolder);
  await playRuns(refusing, [refusedStorageRun], emptyFolder, address, check, { diskFull: true, deviceScaleFactor: 2 });
  check('without storage: the page says that saving fails',
    (await refusing.evaluate(() => document.getElementById('strip-message').textContent)).includes('saving fails') ? null : 'it does not');
  await context.close();
});
