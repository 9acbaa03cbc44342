// The site by touch alone in headless chromium with touch emulation, on a phone (390 x 844 CSS
// pixels at three device pixels each) and a tablet (1180 x 820 at two): a whole session of taps,
// long presses, drags and the controls outside the picture, compared after each step with the
// native program playing the mouse and key lines those gestures stand for. Then pages narrower
// and lower than the picture at one device pixel a CSS pixel: every column and row still has a
// device pixel, and a box aimed at any of them lands there.
//   node touch_test.js SITE_DIR NATIVE_ZEL
'use strict';

const fs = require('fs');
const path = require('path');
const {
  sleep, runNative, fitScreen, waitFor, settle, clientPoint, play, chooseTool, clickAt, titleShown, compareWithNative, compareStored,
  runChecks,
} = require('./browser_session');

const siteDir = path.resolve(process.argv[2]);
const controlLabels = ['Tools', 'Undo', 'Clear', 'Quit', 'Keyboard'];

// Each touch event is answered by the program (it waits for input again) before the next.
async function answered(page, action) {
  const since = await page.evaluate(() => zelPage.idleWaits);
  await action();
  await settle(page, since);
}

function touchActions(page, session) {
  const start = async (x, y) => {
    const at = await clientPoint(page, x, y);
    let handle;
    await answered(page, async () => { handle = await page.touchscreen.touchStart(at.x, at.y); });
    return handle;
  };
  const moveTo = async (handle, x, y) => {
    const at = await clientPoint(page, x, y);
    await answered(page, () => handle.move(at.x, at.y));
  };
  const end = (handle) => answered(page, () => handle.end());
  // A pen: its tip pressed (or with the barrel held), moves through `path`, the lift; or moves
  // hovering. (The eraser end cannot be emulated: chromium gives it the tip's buttons.)
  const penEvent = async (type, [x, y], end) => {
    const at = await clientPoint(page, x, y);
    const pressed = type !== 'mouseReleased';
    const button = { tip: 'left', barrel: 'right', hover: 'none' }[end];
    const buttons = { tip: 1, barrel: 2, hover: 0 }[end];
    await answered(page, () => session.send('Input.dispatchMouseEvent', {
      type, x: at.x, y: at.y, pointerType: 'pen', button, clickCount: 1, buttons: pressed ? buttons : 0 }));
  };
  return {
    start, moveTo, end,
    async pen(end, from, ...path) {
      if (end === 'hover') {
        for (const point of [from, ...path]) await penEvent('mouseMoved', point, end);
        return;
      }
      await penEvent('mousePressed', from, end);
      for (const point of path) await penEvent('mouseMoved', point, end);
      await penEvent('mouseReleased', path[path.length - 1] || from, end);
    },
    async tap(x, y) { await end(await start(x, y)); },
    async drag(from, to) {
      const handle = await start(...from);
      await moveTo(handle, (from[0] + to[0]) >> 1, (from[1] + to[1]) >> 1);
      await moveTo(handle, ...to);
      await end(handle);
    },
    // Held still past the long press, then moved through `path` and lifted.
    async longPress(at, ...path) {
      const handle = await start(...at);
      await answered(page, () => sleep(700));
      for (const point of path) await moveTo(handle, ...point);
      await end(handle);
    },
    // `ends`: the program ends on it, so it never waits for input again.
    async control(label, ends = false) {
      const box = await page.evaluate((label) => {
        const button = [...document.querySelectorAll('#touch-controls button')].find((b) => b.textContent === label);
        const rect = button.getBoundingClientRect();
        return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
      }, label);
      if (ends) await page.touchscreen.tap(box.x, box.y);
      else await answered(page, () => page.touchscreen.tap(box.x, box.y));
    },
    // Characters as a device's keyboard gives them (text put into the field, no key events),
    // Enter and Backspace as keys.
    async type(text) {
      const named = { '\n': 'Enter', '\b': 'Backspace' };
      for (const key of text) await answered(page, () => (named[key] ? page.keyboard.press(named[key]) : page.keyboard.sendCharacter(key)));
    },
  };
}

// The session by touch, each step with the lines the native program plays for it.
const touchSession = [
  { name: 'the title', act: async () => {}, lines: [] },
  { name: 'a tap past the title', act: (t) => t.tap(320, 100), lines: ['key Space'] },
  { name: 'a long press opens the menu under the finger, a drag picks Box', act: (t) => t.longPress([400, 95], [400, 50], [400, 5]),
    lines: ['move 400 95', 'down right', 'move 400 50', 'move 400 5', 'up'] },
  { name: 'a box dragged', act: (t) => t.drag([100, 50], [300, 150]),
    lines: ['move 100 50', 'down left', 'move 200 100', 'move 300 150', 'up'] },
  { name: 'Undo', act: (t) => t.control('Undo'), lines: ['key U'] },
  { name: 'Tools, then a touch on Line', act: async (t) => { await t.control('Tools'); await t.tap(400, 25); },
    lines: ['down right', 'move 400 25', 'up'] },
  { name: 'a line dragged', act: (t) => t.drag([50, 180], [600, 20]),
    lines: ['move 50 180', 'down left', 'move 325 100', 'move 600 20', 'up'] },
  { name: 'a pen stroke draws as a finger does', only: 'tablet', act: (t) => t.pen('tip', [100, 150], [150, 105], [200, 60]),
    lines: ['move 100 150', 'down left', 'move 150 105', 'move 200 60', 'up'] },
  { name: 'the pen\'s barrel is the right button: it picks Box from the menu', only: 'tablet',
    act: (t) => t.pen('barrel', [400, 95], [400, 50], [400, 5]), lines: ['move 400 95', 'down right', 'move 400 50', 'move 400 5', 'up'] },
  { name: 'a pen box', only: 'tablet', act: (t) => t.pen('tip', [420, 120], [470, 150], [520, 180]),
    lines: ['move 420 120', 'down left', 'move 470 150', 'move 520 180', 'up'] },
  { name: 'a pen hovering moves nothing', only: 'tablet', act: (t) => t.pen('hover', [100, 20], [300, 40]), lines: [] },
  { name: 'a finger down shows the loupe, its tap a one-pixel line', act: (t, step) => checkLoupe(step.page, t, step.what, step.check),
    lines: ['move 200 100', 'down left', 'up'] },
  { name: 'Save chosen by a long press, its name typed on the Keyboard',
    act: async (t) => { await t.longPress([400, 195]); await t.tap(320, 100); await t.control('Keyboard'); await t.type('touchx\b.pic\nN'); },
    lines: ['move 400 195', 'down right', 'up', ...clickAt(320, 100), 'type touchx', 'key Backspace', 'type .pic', 'key Enter', 'key N'],
    stored: 'touch.pic' },
  { name: 'Clear', act: (t) => t.control('Clear'), lines: ['key C'] },
  { name: 'the error screen of a Load typed on the Keyboard',
    act: async (t) => { await t.longPress([400, 185]); await t.tap(320, 100); await t.control('Keyboard'); await t.type('nothere.pic\n'); },
    lines: ['move 400 185', 'down right', 'up', ...clickAt(320, 100), 'type nothere.pic', 'key Enter'] },
  { name: 'a tap past the error screen', act: (t) => t.tap(200, 50), lines: ['key Space'] },
];

async function checkStep(page, folder, lines, what, check, stored) {
  await compareWithNative(page, folder, lines, 'step.bin', what, check);
  if (stored) await compareStored(page, folder, stored, what, check);
}

// A browser that cannot observe the canvas's box in device pixels (as some tablets' cannot): the
// page measures the CSS box and learns of a new ratio from its media queries. Emulation changes no
// media query's match, so zelRatioChanged tells the page's queries of the change.
function withoutDevicePixelBox() {
  const observe = ResizeObserver.prototype.observe;
  ResizeObserver.prototype.observe = function (target, options) {
    if (options && options.box === 'device-pixel-content-box') throw new RangeError('no such box here');
    return observe.call(this, target, options);
  };
  const resolutionQueries = [];
  const matchMediaOf = window.matchMedia.bind(window);
  window.matchMedia = (query) => {
    const list = matchMediaOf(query);
    if (query.startsWith('(resolution')) resolutionQueries.push(list);
    return list;
  };
  window.zelRatioChanged = () => { for (const list of resolutionQueries.splice(0)) list.dispatchEvent(new Event('change')); };
}

async function openPage(browser, address, viewport, prepare = null) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (prepare) await page.evaluateOnNewDocument(prepare);
  page.on('dialog', (dialog) => dialog.accept());
  await page.setViewport(viewport);
  await page.goto(address);
  await titleShown(page);
  return { page, context };
}

// The controls: the five labels, each at least 44 CSS pixels each way, shown on a touch device.
async function checkControls(page, what, check) {
  const buttons = await page.evaluate(() => {
    const controls = document.getElementById('touch-controls');
    return { hidden: controls.hidden, buttons: [...controls.querySelectorAll('button')].map((b) => {
      const rect = b.getBoundingClientRect();
      return { label: b.textContent, width: rect.width, height: rect.height };
    }) };
  });
  check(`${what}: the controls show`, buttons.hidden ? 'they are hidden' : null);
  check(`${what}: the controls are ${controlLabels.join(', ')}`, JSON.stringify(buttons.buttons.map((b) => b.label)) ===
    JSON.stringify(controlLabels) ? null : `they are ${buttons.buttons.map((b) => b.label).join(', ')}`);
  const small = buttons.buttons.filter((b) => b.width < 44 || b.height < 44);
  check(`${what}: every control is at least 44 CSS pixels each way`,
    small.length ? small.map((b) => `${b.label} is ${b.width} x ${b.height}`).join(', ') : null);
}

// While a finger is down the loupe shows the pixels around it, magnified, clear of the finger.
async function checkLoupe(page, t, what, check) {
  const handle = await t.start(200, 100);
  const finger = await clientPoint(page, 200, 100);
  const loupe = await page.evaluate(() => {
    const element = document.getElementById('loupe');
    const rect = element.getBoundingClientRect();
    const pixels = element.getContext('2d').getImageData(0, 0, element.width, element.height).data;
    let white = 0;
    for (let i = 0; i < pixels.length; i += 4) white += pixels[i] === 255 ? 1 : 0;
    return { hidden: element.hidden, left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, white };
  });
  if (process.env.ZEL_WEB_SHOTS) await page.screenshot({ path: path.join(process.env.ZEL_WEB_SHOTS, `${what}-loupe.png`) });
  check(`${what}: a finger down shows the loupe`, loupe.hidden ? 'it is hidden' : null);
  check(`${what}: the loupe is clear of the finger`, finger.x >= loupe.left && finger.x <= loupe.right &&
    finger.y >= loupe.top - 40 && finger.y <= loupe.bottom + 40 ? `it covers (${finger.x}, ${finger.y})` : null);
  check(`${what}: the loupe shows the crosshair under the finger`, loupe.white > 0 ? null : 'it shows no white pixel');
  await t.end(handle);
  check(`${what}: the loupe goes when the finger lifts`,
    (await page.evaluate(() => document.getElementById('loupe').hidden)) ? null : 'it stays');
}

// Two fingers spread apart: the view is magnified; the program sees only its pointer go to where
// the first finger touched.
async function pinch(page) {
  const a = await clientPoint(page, 280, 100), b = await clientPoint(page, 360, 100);
  const first = await page.touchscreen.touchStart(a.x, a.y);
  const second = await page.touchscreen.touchStart(b.x, b.y);
  for (let step = 1; step <= 4; ++step) {
    await first.move(a.x - 10 * step, a.y);
    await second.move(b.x + 10 * step, b.y);
    await sleep(30);
  }
  await first.end();
  await second.end();
  await sleep(100);
}

async function touchRun(browser, address, device, work, check) {
  const folder = fs.mkdtempSync(path.join(work, `${device.name}-`));
  const { page, context } = await openPage(browser, address, device.viewport, device.prepare);
  page.on('pageerror', (error) => check(`${device.name}: the page runs without errors`, error.message));
  const t = touchActions(page, await page.createCDPSession());
  await checkControls(page, device.name, check);
  const hint = await page.evaluate(() => !document.getElementById('turn-hint').hidden);
  check(`${device.name}: the page ${device.upright ? 'offers' : 'does not offer'} to be turned`, hint === device.upright ? null :
    `the hint is ${hint ? 'shown' : 'hidden'}`);
  const lines = [];
  for (const step of touchSession.filter((s) => !s.only || s.only === device.name)) {
    await step.act(t, { page, check, what: device.name });
    lines.push(...step.lines);
    await checkStep(page, folder, lines, `${device.name}, ${step.name}`, check, step.stored);
    if (process.env.ZEL_WEB_SHOTS) await page.screenshot({ path: path.join(process.env.ZEL_WEB_SHOTS, `${device.name}-${step.name.replace(/[^A-Za-z0-9]+/g, '-')}.png`) });
  }
  const zoomBefore = await page.evaluate(() => zelPage.viewZoom());
  await pinch(page);
  const zoom = await page.evaluate(() => zelPage.viewZoom());
  check(`${device.name}: a pinch magnifies the view`, zoom > zoomBefore * 1.2 ? null : `the zoom went from ${zoomBefore} to ${zoom}`);
  lines.push('move 280 100');
  await checkStep(page, folder, lines, `${device.name}, after the pinch`, check);
  if (process.env.ZEL_WEB_SHOTS) await page.screenshot({ path: path.join(process.env.ZEL_WEB_SHOTS, `${device.name}-pinched.png`) });
  if (device.prepare) {
    // Another screen's ratio while the view is magnified: the canvas is measured unmagnified.
    const since = await page.evaluate(() => zelPage.idleWaits);
    await page.setViewport({ ...device.viewport, deviceScaleFactor: 1 });
    await page.evaluate(() => zelRatioChanged());
    await settle(page, since);
    await sleep(200);
    const fit = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { pixels: canvas.width, css: canvas.clientWidth, ratio: devicePixelRatio, zoom: zelPage.viewZoom() };
    });
    check(`${device.name}: at another ratio the canvas has a pixel for each device pixel`,
      Math.abs(fit.pixels - fit.css * fit.ratio) <= 1 ? null : `${fit.pixels} pixels over ${fit.css} CSS pixels at ratio ${fit.ratio}`);
    await checkStep(page, folder, lines, `${device.name}, at another ratio`, check);
  }
  await t.control('Quit', true);
  await waitFor(page, () => zelPage.ended !== null, 'the end of the program after Quit');
  const nativeEnd = runNative(folder, [...lines, 'key Esc'], null);
  check(`${device.name}: Quit ends both programs`, nativeEnd.status === 0 ? null : `the native program ended with ${nativeEnd.status}`);
  await context.close();
}

// A page too small for the picture at one device pixel a CSS pixel: the canvas keeps a device
// pixel for every column and row, and one-pixel boxes aimed with the mouse at the first, the last
// and two neighbouring columns land where they were aimed.
async function smallScreenRun(browser, address, viewport, work, check) {
  const what = `${viewport.width} x ${viewport.height} at ratio 1`;
  const folder = fs.mkdtempSync(path.join(work, 'small-'));
  const { page, context } = await openPage(browser, address, { ...viewport, deviceScaleFactor: 1 });
  const shape = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return { width: canvas.width, height: canvas.height, controlsHidden: document.getElementById('touch-controls').hidden };
  });
  const layout = fitScreen(shape.width, shape.height);
  check(`${what}: the picture has a device pixel for every column and row`, layout.width >= 640 && layout.height >= 200 ? null
    : `it is ${layout.width} x ${layout.height} device pixels`);
  check(`${what}: with a mouse the touch controls are hidden`, shape.controlsHidden ? null : 'they show');
  const pressed = new Set();
  const lines = ['key Space', ...chooseTool(1), ...clickAt(0, 0), ...clickAt(107, 60), ...clickAt(108, 61), ...clickAt(639, 199),
    'move 320 100'];
  for (const line of lines) {
    if (line.startsWith('move ')) {
      const [x, y] = line.split(' ').slice(1).map(Number);
      const at = await clientPoint(page, x, y);
      await answered(page, () => page.mouse.move(at.x, at.y));
    } else {
      await play(page, line, pressed);
    }
  }
  await checkStep(page, folder, lines, `${what}, boxes at columns 0, 107, 108 and 639`, check);

  await page.click('#show-controls');
  check(`${what}: the strip's switch shows the controls`,
    (await page.evaluate(() => document.getElementById('touch-controls').hidden)) ? 'they stay hidden' : null);
  await context.close();
}

// The phone and the tablet by touch, then two small pages with a mouse.
runChecks('zel-touch-test-', siteDir, async ({ browser, address, work, check }) => {
  await touchRun(browser, address, { name: 'phone', upright: true,
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } }, work, check);
  await touchRun(browser, address, { name: 'tablet', upright: false, prepare: withoutDevicePixelBox,
    viewport: { width: 1180, height: 820, deviceScaleFactor: 2, isMobile: true, hasTouch: true } }, work, check);
  await smallScreenRun(browser, address, { width: 800, height: 600 }, work, check);
  await smallScreenRun(browser, address, { width: 390, height: 844 }, work, check);
});
