// Starts a browser build of a GLUT program in this page: the canvas is its
// window, sized in device pixels; the shader files beside the page, or the
// texts edited on the page, are its working folder; its standard error stream
// goes to the page; buttons, and drags or swipes on the canvas, type its keys;
// and once it has ended the page says with which status, how to start it
// again, and passes it no more keys or frames.
//
// The page holds the shipped shader files' texts as JSON in <script
// id="shipped-shaders">, then this script, then the program's script (the
// .wasm inside it); web/inline-page.mjs puts them there. It names the
// program, its shader files, (if any) the keys that a drag down, up, right
// and left on the canvas types and (if given) the WebGL context attributes
// of its GLUT display mode, on this script's tag:
//   <script data-program="colorcube" data-shaders="a.glsl b.glsl"
//           data-drag="o O p P" data-context='{"alpha":false,"depth":true}'>
// and shows its state as data on <body>: data-viewer is loading, running,
// ended (with data-status), stopped (on an error) or unavailable (no WebGL 2).
/* global _glutReshapeWindow -- the program's own, from its script */
'use strict';

(() => {
  const tag = document.currentScript;
  const program = tag.dataset.program;
  const shaderFiles = tag.dataset.shaders.split(/\s+/).filter(Boolean);
  const dragKeys = (tag.dataset.drag ?? '').split(/\s+/).filter(Boolean);
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const messages = document.getElementById('stderr');
  const body = document.body;
  const keyButtons = [...document.querySelectorAll('button[data-key]')];
  // Texts edited on the page and run, kept across the reload that runs them.
  const editedKey = `${program}: edited shaders`;
  let ended = false;

  const say = (text) => { status.textContent = text; };
  const setState = (state, exitStatus) => {
    body.dataset.viewer = state;
    if (exitStatus !== undefined) body.dataset.status = String(exitStatus);
  };

  const noWebGL2 = 'This browser has no WebGL 2, which the viewer needs: ' +
    'try a current Chrome, Edge, Firefox or Safari, with hardware acceleration or WebGL turned on.';
  // A browser that knows no WebGL 2 does not get the program at all. One that
  // knows it may still refuse a context (no GPU it will use, or turned off):
  // the canvas hears of it when the context is asked for, below.
  if (typeof WebGL2RenderingContext === 'undefined') {
    setState('unavailable');
    say(noWebGL2);
    for (const button of keyButtons) button.disabled = true;
    // The program's script, next in the page, then only instantiates it.
    window.Module = { noInitialRun: true };
    return;
  }

  // Once the viewer has ended its key buttons do nothing, and look it.
  const end = (state, text, exitStatus) => {
    ended = true;
    setState(state, exitStatus);
    say(text);
    for (const button of keyButtons) button.disabled = true;
  };
  const again = 'Run, under Shaders, starts it again.';

  // The program's key handlers are added to the window in the capture phase
  // when it starts; these come first. They stop keys once it has ended, and
  // keys meant for the page: typing in the editor, Enter or Space on a button.
  const forThePage = (event) => {
    const target = event.target;
    if (!(target instanceof Element)) return false;
    if (target.closest('textarea, input, select')) return true;
    return target.closest('button') !== null && (event.key === 'Enter' || event.key === ' ');
  };
  for (const type of ['keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (ended || forThePage(event)) event.stopImmediatePropagation();
    }, true);
  }
  // The program takes no pointer input, yet GLUT turns touches on the canvas
  // into mouse events and cancels them, from listeners that the browser makes
  // passive (so it refuses, with a console warning). Touches stay the page's,
  // which turns drags on the canvas into keys (below).
  for (const type of ['touchstart', 'touchmove', 'touchend']) {
    window.addEventListener(type, (event) => event.stopImmediatePropagation(),
      { capture: true, passive: true });
  }
  // A browser short of GPU memory may take the context back; the canvas is
  // blank from then on, which the page says rather than leave it unexplained.
  canvas.addEventListener('webglcontextlost', () => {
    if (!ended) end('stopped', 'The viewer lost its WebGL context to the browser: reload the page to start it again.');
  });
  canvas.addEventListener('webglcontextcreationerror', () => {
    if (!ended) end('unavailable', noWebGL2);
  });
  // exit() from a key handler unwinds the program by throwing; that is its
  // normal end, not an error for the console.
  window.addEventListener('error', (event) => {
    if (ended) event.preventDefault();
  });

  // A button types its key as the keyboard does: the same events, on the
  // same window, with the key code and Shift that GLUT reads.
  const typeKey = (key) => {
    const code = key.toUpperCase().charCodeAt(0);
    const init = {
      key, keyCode: code, which: code, shiftKey: key !== key.toLowerCase(),
      bubbles: true, cancelable: true,
    };
    for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, init));
  };
  for (const button of keyButtons) {
    // A tap or click leaves the keyboard's focus where it was.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => typeKey(button.dataset.key));
  }

  // A drag on the canvas, with the mouse or one finger, types the drag keys:
  // for the viewer, down / up types o / O and right / left p / P, one key per
  // dragStep CSS pixels, so that the frames are the keys' own. The keys
  // follow the pointer's offset from where the drag began, so dragging back
  // undoes them. The canvas's touch-action (none) keeps the browser from
  // scrolling or zooming meanwhile; elsewhere the page scrolls as usual.
  const dragStep = 12;
  let drag = null;
  const follow = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    const [down, up, right, left] = dragKeys;
    const axes = [[event.clientY - drag.y, 'dy', down, up], [event.clientX - drag.x, 'dx', right, left]];
    for (const [offset, typed, more, less] of axes) {
      const wanted = Math.trunc(offset / dragStep);
      for (; drag[typed] < wanted; drag[typed] += 1) typeKey(more);
      for (; drag[typed] > wanted; drag[typed] -= 1) typeKey(less);
    }
  };
  if (dragKeys.length === 4) {
    canvas.classList.add('drags');
    canvas.addEventListener('pointerdown', (event) => {
      if (drag || !event.isPrimary || event.button !== 0) return;
      drag = { id: event.pointerId, x: event.clientX, y: event.clientY, dx: 0, dy: 0 };
      canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
    });
    canvas.addEventListener('pointermove', follow);
    for (const type of ['pointerup', 'pointercancel']) {
      canvas.addEventListener(type, (event) => {
        if (type === 'pointerup') follow(event);
        if (drag && event.pointerId === drag.id) drag = null;
      });
    }
  }

  // The canvas's drawing buffer covers its box in device pixels, and the
  // program's reshape callback hears of every change, as a desktop window's
  // would. Before the program runs, only the buffer is sized.
  let running = false;
  let boxSize = null;
  const fit = () => {
    // A box of no size is a page not laid out for the moment (headless
    // Chromium reports one now and then while it takes screenshots), not a
    // window to draw in.
    if (!boxSize || boxSize[0] === 0 || boxSize[1] === 0) return;
    const [width, height] = boxSize;
    if (width === canvas.width && height === canvas.height) return;
    if (running && !ended) _glutReshapeWindow(width, height);
    else if (!running) [canvas.width, canvas.height] = [width, height];
  };
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    // The device-pixel box is exact where the browser snaps the box to
    // pixels; an emulated ratio (a desktop browser's device mode) leaves it
    // at CSS pixels, and then the CSS size times the ratio is what is shown.
    const scaled = [entry.contentRect.width * devicePixelRatio, entry.contentRect.height * devicePixelRatio];
    const device = entry.devicePixelContentBoxSize?.[0];
    const exact = device && Math.abs(device.inlineSize - scaled[0]) < 1 && Math.abs(device.blockSize - scaled[1]) < 1;
    boxSize = exact ? [device.inlineSize, device.blockSize] : scaled.map(Math.round);
    fit();
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    // Without device-pixel boxes (Safari), CSS pixels times the ratio, and a
    // zoom is seen as a window resize.
    observer.observe(canvas);
    window.addEventListener('resize', () => {
      const box = canvas.getBoundingClientRect();
      boxSize = [Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio)];
      fit();
    });
  }

  // The editor: one text area per shader file, holding what the program
  // reads, with the line numbers that the GLSL messages cite beside it. Run
  // starts the program again on the texts as they stand (by reloading the
  // page, which starts it afresh) and shows its canvas; the other button
  // puts back the files on the server. Both come before the texts, in reach
  // without scrolling past them.
  const edited = (() => {
    try {
      return JSON.parse(sessionStorage.getItem(editedKey) ?? 'null');
    } catch {
      return null;
    }
  })();
  const editor = document.getElementById('editor');
  const controls = document.createElement('p');
  const run = document.createElement('button');
  const served = document.createElement('button');
  const source = document.createElement('span');
  run.type = served.type = 'button';
  run.textContent = 'Run';
  served.textContent = 'Put back the shipped shaders';
  source.textContent = edited ? ' Running the texts below as edited.' : ' Running the shipped shaders.';
  served.disabled = !edited;
  controls.append(run, ' ', served, source);
  editor.append(controls);
  const areas = shaderFiles.map((name) => {
    const label = document.createElement('label');
    const lines = document.createElement('div');
    const numbers = document.createElement('pre');
    const area = document.createElement('textarea');
    label.textContent = name;
    label.htmlFor = area.id = `shader-${name}`;
    lines.className = 'lines';
    numbers.setAttribute('aria-hidden', 'true');
    area.spellcheck = false;
    area.autocomplete = 'off';
    area.wrap = 'off';
    // One number a line, as many as the text has, scrolled with it (on an
    // edit only: reading the scroll position lays out the page, which on
    // the first fill would lengthen the start-up's task for nothing).
    const number = () => {
      const count = area.value.split('\n').length;
      if (numbers.childElementCount !== count) {
        numbers.replaceChildren(...Array.from({ length: count }, (_, i) => {
          const line = document.createElement('span');
          line.textContent = `${i + 1}\n`;
          return line;
        }));
        markError(area);
      }
    };
    const scrolled = () => { numbers.scrollTop = area.scrollTop; };
    area.addEventListener('input', () => {
      number();
      scrolled();
    });
    area.addEventListener('scroll', scrolled);
    area.number = number;
    lines.append(numbers, area);
    editor.append(label, lines);
    return area;
  });
  // The line of the first error that the messages cite for this text, marked
  // beside it and scrolled to.
  function markError(area) {
    const line = Number(area.dataset.errorLine);
    const numbers = area.previousElementSibling;
    for (const [i, span] of [...numbers.children].entries()) span.classList.toggle('error', i + 1 === line);
  }
  const showError = () => {
    // "NAME failed to compile:", then the compiler's log, whose entries cite
    // "0:LINE" (the source string, then the line).
    const text = messages.textContent;
    const failed = shaderFiles.findIndex((name) => text.startsWith(`${name} failed to compile:\n`));
    if (failed < 0) return;
    const cited = text.slice(text.indexOf('\n')).match(/\b\d+:(\d+)\b/);
    if (!cited) return;
    const area = areas[failed];
    const line = Number(cited[1]);
    area.dataset.errorLine = String(line);
    markError(area);
    const height = area.scrollHeight / Math.max(1, area.value.split('\n').length);
    area.scrollTop = Math.max(0, (line - 3) * height);
  };
  run.addEventListener('click', () => {
    const texts = Object.fromEntries(shaderFiles.map((name, i) => [name, areas[i].value]));
    sessionStorage.setItem(editedKey, JSON.stringify(texts));
    restart();
  });
  served.addEventListener('click', () => {
    sessionStorage.removeItem(editedKey);
    restart();
  });
  // The reloaded page starts at its top, where the canvas is, rather than
  // where the browser would put it back (at the editor, the canvas out of
  // sight): from then on this tab's reloads of the page do.
  function restart() {
    history.scrollRestoration = 'manual';
    location.reload();
  }
  // The shader files: the page holds the shipped ones, and the program
  // starts on them at once, with no request on the way to its first frame.
  // The files on the server are fetched meanwhile; where they differ (edited
  // there, or missing) the page loads again and this tab's loads then wait
  // for the served files, as long as they differ from the shipped ones. A
  // file that cannot be had is left out of the working folder, and the
  // program reports it as it would on a desktop.
  const encoder = new TextEncoder();
  const carried = JSON.parse(document.getElementById('shipped-shaders').textContent);
  const shipped = shaderFiles.map((name) => (Object.hasOwn(carried, name) ? encoder.encode(carried[name]) : null));
  const servedKey = `${program}: served shaders differ`;
  const session = (use) => {
    try {
      return use(sessionStorage);
    } catch {
      return null;
    }
  };
  const awaitServed = session((storage) => storage.getItem(servedKey)) !== null;
  const fetched = edited ? null : Promise.all(shaderFiles.map((name) =>
    fetch(name)
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .then((bytes) => (bytes ? new Uint8Array(bytes) : null))
      .catch(() => null)));
  const same = (a, b) => (a === null || b === null ? a === b
    : a.length === b.length && a.every((byte, i) => byte === b[i]));
  fetched?.then((served) => {
    const differ = served.some((bytes, i) => !same(bytes, shipped[i]));
    if (awaitServed && !differ) session((storage) => storage.removeItem(servedKey));
    // Only where the tab can remember it: else every load would load again.
    if (!awaitServed && differ && session((storage) => { storage.setItem(servedKey, '1'); return true; })) {
      location.reload();
    }
  });
  // Known at once, unless this load waits for the served files.
  const known = edited ? shaderFiles.map((name) => encoder.encode(edited[name] ?? ''))
    : awaitServed ? null : shipped;
  const shaders = known ? Promise.resolve(known) : fetched;
  // A file that starts with a UTF-16 mark (a Windows editor's "Unicode") is
  // shown as the text it holds, as the program reads it.
  const decode = (bytes) => {
    const encoding = bytes[0] === 0xff && bytes[1] === 0xfe ? 'utf-16le'
      : bytes[0] === 0xfe && bytes[1] === 0xff ? 'utf-16be' : 'utf-8';
    return new TextDecoder(encoding).decode(bytes);
  };
  shaders.then((contents) => contents.forEach((bytes, i) => {
    areas[i].value = bytes ? decode(bytes) : '';
    areas[i].number();
  }));

  // The program's script follows this one in the page, and with its shader
  // files known at once the program starts as soon as it has been parsed,
  // its .wasm compiled as it is instantiated (for so small a module sooner
  // than in the background), so that the page's first paint already shows
  // its first frame: each frame painted before it costs the first frame as
  // much again, and nothing is shown that input could reach meanwhile. The
  // program's WebGL context is made here, while the program is still on its
  // way on a slow link, with the attributes that its GLUT display mode asks
  // for (data-context on the tag; the program's own request then gets this
  // same context). When the start waits for the served files, main() runs in
  // a task of its own once they are here, ahead of the page's others where
  // the browser can rank tasks (it is on the way to the first frame).
  const nextTask = () => new Promise((resolve) => {
    if (typeof scheduler !== 'undefined' && scheduler.postTask) scheduler.postTask(resolve, { priority: 'user-blocking' });
    else setTimeout(resolve, 0);
  });
  if (tag.dataset.context) canvas.getContext('webgl2', JSON.parse(tag.dataset.context));
  // GLUT draws each frame in an animation frame. The first, asked for while
  // main() runs, is drawn as soon as main() has returned instead, in the same
  // task, as a page that draws in its own script does: it is then shown in
  // the browser's next frame, rather than drawn in that one and shown in the
  // one after.
  const requestFrame = window.requestAnimationFrame;
  let startFrames = null;
  const holdFrames = () => {
    startFrames = [];
    window.requestAnimationFrame = (frame) => {
      startFrames.push(frame);
      return 0;
    };
  };
  const releaseFrames = () => {
    if (!startFrames) return [];
    window.requestAnimationFrame = requestFrame;
    const frames = startFrames;
    startFrames = null;
    return frames;
  };
  // The program's working folder, as shader-files.js serves it.
  const workingFolder = (contents) => {
    Module.files = {};
    contents.forEach((bytes, i) => {
      if (bytes) Module.files[shaderFiles[i]] = bytes;
    });
  };

  const Module = {
    canvas,
    print: (line) => console.log(line),
    printErr: (line) => { messages.textContent += line + '\n'; },
    preRun: [() => {
      if (known) {
        workingFolder(known);
        return;
      }
      Module.addRunDependency('shader files');
      shaders.then(async (contents) => {
        await nextTask();
        workingFolder(contents);
        Module.removeRunDependency('shader files');
      });
    }],
    // Just before main().
    onRuntimeInitialized: holdFrames,
    postRun: [() => {
      if (ended) {
        releaseFrames();
        return;
      }
      running = true;
      fit();
      setState('running');
      say(dragKeys.length === 4
        ? 'Running: the keys listed here act on the picture; a drag on it orbits.'
        : 'Running: the keys listed here act on the picture.');
      for (const frame of releaseFrames()) frame(performance.now());
    }],
    // A redraw already asked for when the program ended is skipped.
    preMainLoop: () => !ended,
    // After a refused context the program fails as it goes on without one;
    // the page has said why already.
    quit: (code, toThrow) => {
      releaseFrames();
      if (!ended) {
        end('ended', `The viewer ended with status ${code}. ${again}`, code);
        if (code !== 0) showError();
      }
      throw toThrow;
    },
    onAbort: (what) => {
      releaseFrames();
      if (!ended) end('stopped', `The viewer stopped on an error: ${what} ${again}`);
    },
  };
  window.Module = Module;
})();
