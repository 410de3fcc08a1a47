// Starts the browser build of the viewer (colorcube.js) in this page: the
// canvas is its window, the shader files beside the page are its working
// folder, its standard error stream goes to the page, and once it has ended
// the page says with which status and passes it no more keys or frames.
'use strict';

(() => {
  const shaderFiles = ['vshader42.glsl', 'fshader42.glsl'];
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const messages = document.getElementById('stderr');
  let ended = false;

  const say = (text) => { status.textContent = text; };

  // The viewer's context is made later by the viewer itself; a throwaway
  // canvas tells beforehand whether there can be one.
  const probe = document.createElement('canvas').getContext('webgl2');
  if (!probe) {
    document.body.classList.add('no-webgl2');
    say('This browser has no WebGL 2, which the viewer needs: ' +
        'try a current Chrome, Edge, Firefox or Safari, with hardware acceleration or WebGL turned on.');
    return;
  }
  probe.getExtension('WEBGL_lose_context')?.loseContext();

  const end = (text) => {
    ended = true;
    document.body.classList.add('ended');
    say(text);
  };

  // The viewer's key handlers are added to the window in the capture phase
  // when it starts; these come first, and stop keys once it has ended.
  for (const type of ['keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (ended) event.stopImmediatePropagation();
    }, true);
  }
  // exit() from a key handler unwinds the viewer by throwing; that is its
  // normal end, not an error for the console.
  window.addEventListener('error', (event) => {
    if (ended) event.preventDefault();
  });

  // Fetched while the viewer loads. A file that cannot be had is left out of
  // the working folder, and the viewer reports it as it would on a desktop.
  const shaders = Promise.all(shaderFiles.map((name) =>
    fetch(name, { cache: 'no-cache' })
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)));

  const Module = {
    canvas,
    print: (line) => console.log(line),
    printErr: (line) => { messages.textContent += line + '\n'; },
    preRun: [() => {
      Module.addRunDependency('shader files');
      shaders.then((contents) => {
        contents.forEach((bytes, i) => {
          if (bytes) Module.FS.writeFile(shaderFiles[i], new Uint8Array(bytes));
        });
        Module.removeRunDependency('shader files');
      });
    }],
    postRun: [() => {
      if (!ended) say('Running: the keys listed here act on the picture.');
    }],
    // A redraw already asked for when the viewer ended is skipped.
    preMainLoop: () => !ended,
    quit: (code, toThrow) => {
      end(`The viewer ended with status ${code}.`);
      throw toThrow;
    },
    onAbort: (what) => end(`The viewer stopped on an error: ${what}`),
  };
  window.Module = Module;

  const script = document.createElement('script');
  script.src = 'colorcube.js';
  script.onerror = () => end('The viewer (colorcube.js) could not be loaded.');
  document.body.appendChild(script);
})();
