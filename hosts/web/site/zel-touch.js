//# allFunctionsCalledOnLoad
// Touch and pen on the page: their Pointer Events go to the browser host's gestures (the mouse
// keeps its own path in zel-page.js), the controls a finger needs outside the picture, a loupe
// over the point a finger hides, a canvas never too small for a device pixel per screen column
// and row (the view scrolls and pinch-zooms instead), and a hint to turn a phone held upright.
'use strict';

const touchKinds = { touch: 8, tools: 9 };
const phases = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };
// The screen's 640 columns and 200 rows, whose 4:3 picture needs at least 640 x 480 device pixels.
const leastWidth = 640, leastHeight = 480;
const largestZoom = 8;
// Around the crosshair the loupe shows this many columns, each this many CSS pixels wide.
const loupeColumns = 40, loupeCssWidth = 144, loupeCssHeight = 96, loupeGap = 48;

const zelTouch = (() => {
  // Its style is index.html's.
  const view = document.createElement('div');
  view.id = 'view';
  canvas.replaceWith(view);
  view.append(canvas);

  page.touches = [];
  page.touchLatenciesMs = [];
  page.touchDeliveryMs = [];
  page.unshownTouchMs = null;
  let zoom = 1;
  let fingerAt = null;  // the canvas pixel under the finger that is down, for the loupe

  // --- the canvas: the view's box, but never under 640 x 480 device pixels; scrolled, it keeps a
  // device pixel of letterbox at each end, so that the view's edge never covers the first or last
  // column or row ---
  function sizeCanvas() {
    const ratio = devicePixelRatio;
    const width = Math.round(view.clientWidth * ratio), height = Math.round(view.clientHeight * ratio);
    if (width <= 0 || height <= 0) return;
    let wantWidth = width, wantHeight = height;
    if (height < leastHeight) wantHeight = leastHeight + 2;
    if (width < leastWidth) wantWidth = Math.max(leastWidth, Math.ceil(wantHeight * 4 / 3)) + 2;
    const fits = wantWidth === width && wantHeight === height;
    canvas.style.width = fits ? '' : `${wantWidth / ratio}px`;
    canvas.style.height = fits ? '' : `${wantHeight / ratio}px`;
    view.classList.toggle('scrolls', !fits);
  }
  new ResizeObserver(sizeCanvas).observe(view);

  // A pinch: what showed at `from` (client pixels) shows at `to`, `zoomBy` times larger.
  page.changeView = (zoomBy, fromX, fromY, toX, toY) => {
    const box = view.getBoundingClientRect();
    const contentX = (fromX - box.left + view.scrollLeft) / zoom, contentY = (fromY - box.top + view.scrollTop) / zoom;
    zoom = Math.min(largestZoom, Math.max(1, zoom * zoomBy));
    canvas.style.transform = zoom === 1 ? '' : `scale(${zoom})`;
    canvas.classList.toggle('zoomed', zoom !== 1);
    view.scrollLeft = contentX * zoom - (toX - box.left);
    view.scrollTop = contentY * zoom - (toY - box.top);
  };
  page.viewZoom = () => zoom;
  // The canvas is measured on its box, which a zoomed view scales: a change of the device pixel
  // ratio measures it again unzoomed.
  (function watchRatio() {
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
      if (zoom !== 1) page.changeView(1 / zoom, 0, 0, 0, 0);
      fitToBox(null);
      watchRatio();
    }, { once: true });
  })();

  // --- touch and pen contacts, in client and canvas pixels ---
  function canvasPoint(event) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - box.left) * canvas.width / Math.max(1, box.width)),
      Math.floor((event.clientY - box.top) * canvas.height / Math.max(1, box.height))];
  }

  function penButtons(event) {
    return (event.buttons & 2 ? 1 : 0) | (event.buttons & 32 || event.button === 5 ? 2 : 0);
  }

  function takeContact(event) {
    if (event.pointerType === 'mouse' || !(event.type in phases)) return;
    const pen = event.pointerType === 'pen';
    event.stopPropagation();
    event.preventDefault();
    // A pen hovering moves nothing; only contacts count.
    if (event.type === 'pointermove' && !event.buttons) return;
    const [x, y] = canvasPoint(event);
    if (event.type === 'pointerdown') {
      speaker.start();
      showControls(true);
      canvas.setPointerCapture(event.pointerId);
      page.unshownTouchMs = performance.now();
      page.touchDeliveryMs.push(page.unshownTouchMs - event.timeStamp);
      if (page.touchDeliveryMs.length > 1000) page.touchDeliveryMs.shift();
    }
    fingerAt = !pen && (event.type === 'pointerdown' || event.type === 'pointermove') ? [x, y, event.clientX, event.clientY] : null;
    page.touches.push([event.pointerId, pen ? 1 : 0, phases[event.type], event.clientX, event.clientY, x, y,
      pen ? penButtons(event) : 0, event.timeStamp]);
    page.push({ kind: touchKinds.touch });
    showLoupe();
  }
  if (window.PointerEvent) {
    for (const type of Object.keys(phases)) view.addEventListener(type, takeContact, { capture: true });
  } else {
    // Without Pointer Events the mouse (and the mouse events a browser makes of taps) goes as before.
    const kinds = { mousemove: eventKinds.move, mousedown: eventKinds.down, mouseup: eventKinds.up };
    for (const [type, kind] of Object.entries(kinds)) {
      (type === 'mousedown' ? canvas : window).addEventListener(type, (event) => {
        if (type === 'mousedown') {
          speaker.start();
          canvas.focus();
          event.preventDefault();
        }
        pointerEvent(kind, event);
      });
    }
  }

  // --- the loupe: the canvas around the finger, magnified, where the finger does not cover it ---
  const loupe = document.createElement('canvas');
  loupe.id = 'loupe';
  document.body.append(loupe);
  const loupeContext = loupe.getContext('2d', { alpha: false });

  // Drawn at the next frame, after the program has answered the touch, never in its way.
  let loupeDue = false;
  function showLoupe() {
    if (fingerAt === null) loupe.hidden = true;
    if (fingerAt === null || loupeDue) return;
    loupeDue = true;
    requestAnimationFrame(drawLoupe);
  }
  function drawLoupe() {
    loupeDue = false;
    loupe.hidden = fingerAt === null;
    if (fingerAt === null) return;
    const [x, y, clientX, clientY] = fingerAt;
    const ratio = devicePixelRatio;
    const width = Math.round(loupeCssWidth * ratio), height = Math.round(loupeCssHeight * ratio);
    if (loupe.width !== width || loupe.height !== height) [loupe.width, loupe.height] = [width, height];
    const left = Math.min(Math.max(0, clientX - loupeCssWidth / 2), innerWidth - loupeCssWidth);
    const above = clientY - loupeGap - loupeCssHeight;
    loupe.style.left = `${left}px`;
    loupe.style.top = `${above >= 0 ? above : clientY + loupeGap}px`;
    // The screen's columns are as wide as the picture over 640; the loupe keeps their shape.
    const columnWidth = Math.min(canvas.width, canvas.height * 4 / 3) / 640;
    const sourceWidth = loupeColumns * columnWidth;
    const sourceHeight = sourceWidth * loupeCssHeight / loupeCssWidth;
    loupeContext.imageSmoothingEnabled = false;
    loupeContext.fillStyle = '#202020';
    loupeContext.fillRect(0, 0, loupe.width, loupe.height);
    loupeContext.drawImage(canvas, x - sourceWidth / 2, y - sourceHeight / 2, sourceWidth, sourceHeight,
      0, 0, loupe.width, loupe.height);
  }

  // Every frame shown: the loupe follows it, and the first after a touch is the touch's latency.
  const show = page.show;
  page.show = function (...args) {
    show.apply(this, args);
    if (page.unshownTouchMs !== null) {
      page.touchLatenciesMs.push(performance.now() - page.unshownTouchMs);
      if (page.touchLatenciesMs.length > 1000) page.touchLatenciesMs.shift();
      page.unshownTouchMs = null;
    }
    if (fingerAt !== null) showLoupe();
  };

  // --- the controls outside the picture ---
  const controls = document.createElement('div');
  controls.id = 'touch-controls';
  controls.hidden = true;
  const keyInput = document.createElement('input');
  keyInput.id = 'touch-keys';
  Object.assign(keyInput, { autocomplete: 'off', spellcheck: false, value: ' ' });
  keyInput.setAttribute('autocapitalize', 'off');
  keyInput.setAttribute('autocorrect', 'off');
  keyInput.setAttribute('aria-label', 'Keys for ZEL');
  const pushKey = (text) => {
    speaker.start();
    page.push({ kind: eventKinds.key, text });
  };
  const buttons = [
    ['Tools', null], ['Undo', 'U'], ['Clear', 'C'], ['Quit', 'Esc'], ['Keyboard', null],
  ].map(([label, key]) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    if (key) button.addEventListener('click', () => pushKey(key));
    // The controls take no focus, so the device's keyboard stays open across them.
    if (label !== 'Keyboard') button.addEventListener('pointerdown', (event) => event.preventDefault());
    controls.append(button);
    return button;
  });
  const [tools, , , , keyboard] = buttons;
  const toolsPhase = (down) => (event) => {
    event.preventDefault();
    speaker.start();
    if (down) tools.setPointerCapture(event.pointerId);
    page.push({ kind: touchKinds.tools, button: down ? 1 : 0 });
  };
  tools.addEventListener('pointerdown', toolsPhase(true));
  tools.addEventListener('pointerup', toolsPhase(false));
  tools.addEventListener('pointercancel', toolsPhase(false));
  keyboard.addEventListener('click', () => keyInput.focus());
  controls.append(keyInput);
  statusLine.before(controls);

  // Keys typed into the device's keyboard: named keys and printable ASCII as the page's keys go;
  // what an input method writes arrives as text, a deletion as Backspace.
  const namedTyped = { Enter: 'Enter', Backspace: 'Backspace', Escape: 'Esc', Tab: 'Tab' };
  keyInput.addEventListener('keydown', (event) => {
    let text = null;
    if (namedTyped[event.key] || namedKeys[event.key]) text = namedTyped[event.key] || namedKeys[event.key];
    else if (event.key.length === 1 && event.key >= ' ' && event.key <= '~' && !event.ctrlKey && !event.metaKey) text = event.key;
    else if (event.ctrlKey && (event.key === 'c' || event.key === 'C')) text = 'CtrlC';
    if (text === null) return;
    pushKey(text);
    event.preventDefault();
  });
  // The field holds one space, the caret after it, so that a deletion always has something to take.
  const resetField = () => {
    keyInput.value = ' ';
    keyInput.setSelectionRange(1, 1);
  };
  keyInput.addEventListener('input', () => {
    const value = keyInput.value;
    if (value.length === 0) pushKey('Backspace');
    for (const character of value.slice(1)) if (character >= ' ' && character <= '~') pushKey(character);
    resetField();
  });
  keyInput.addEventListener('focus', resetField);

  // Shown on touch devices, hidden with a mouse; the strip's switch shows them anywhere.
  const toggle = document.createElement('label');
  const toggleBox = document.createElement('input');
  toggleBox.type = 'checkbox';
  toggleBox.id = 'show-controls';
  toggle.append(toggleBox, ' Touch controls');
  document.getElementById('strip').append(toggle);
  function showControls(shown) {
    controls.hidden = !shown;
    toggleBox.checked = shown;
  }
  toggleBox.addEventListener('change', () => showControls(toggleBox.checked));
  const touchDevice = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  showControls(touchDevice);

  // --- a phone held upright is offered to be turned ---
  const hint = document.createElement('div');
  hint.id = 'turn-hint';
  const hintText = document.createElement('span');
  hintText.textContent = 'Turn the phone on its side for a larger picture.';
  const turn = document.createElement('button');
  turn.type = 'button';
  turn.textContent = 'Turn';
  turn.addEventListener('click', () => {
    document.documentElement.requestFullscreen().then(() => screen.orientation.lock('landscape')).catch(() => {});
  });
  const dismiss = document.createElement('button');
  dismiss.type = 'button';
  dismiss.textContent = '✕';
  dismiss.title = 'Keep it upright';
  let dismissed = false;
  dismiss.addEventListener('click', () => {
    dismissed = true;
    hint.hidden = true;
  });
  hint.append(hintText, turn, dismiss);
  view.before(hint);
  const upright = matchMedia('(orientation: portrait)');
  const showHint = () => { hint.hidden = dismissed || !upright.matches || !touchDevice; };
  upright.addEventListener('change', showHint);
  showHint();

  return { view, controls, showControls };
})();
window.zelTouch = zelTouch;
