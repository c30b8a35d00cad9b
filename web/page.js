// The page around the system: the canvas and the text screen, the folder kept
// in the browser's storage, a dropped app, the screenshot download. The
// system (keplets.js) calls in through Module.kepletsPage; everything it
// draws or reads passes through here. The playground (playground.html) runs
// the same page with an editor beside it, through window.keplets.
'use strict';

(function() {
const folder = '/keplets';
const area = document.getElementById('screen');
const canvas = document.getElementById('canvas');
const textScreen = document.getElementById('text-screen');
const status = document.getElementById('status');
const download = document.getElementById('screenshot');
// Every picture is made on the processor and put in row by row, so the canvas is
// kept there too: no upload per picture, and reading it back (a screenshot
// of the page, a test) is cheap.
const context = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
let run = 0;

function say(text) {
  status.textContent = text;
}

// One save to the browser's storage at a time; a request made meanwhile
// runs once the current one is done.
let saving = false;
let saveAgain = false;
let afterSave = [];
function persist(done) {
  if (done) afterSave.push(done);
  if (saving) {
    saveAgain = true;
    return;
  }
  saving = true;
  const waiting = afterSave;
  afterSave = [];
  Module.FS.syncfs(false, (error) => {
    saving = false;
    if (error) say('The folder could not be saved in this browser: ' + error);
    page.saves += 1;
    waiting.forEach((callback) => callback());
    if (saveAgain || afterSave.length > 0) {
      saveAgain = false;
      persist();
    }
  });
}

function removeTree(path) {
  const FS = Module.FS;
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (FS.isDir(FS.stat(child).mode)) {
      removeTree(child);
      FS.rmdir(child);
    } else {
      FS.unlink(child);
    }
  }
}

// A text cell's block character drawn as exact halves, so that the panic
// screen's picture has square, gapless pixels in any font; the character
// itself stays in the text, transparent.
const blocks = {
  '\u2588': (fg) => fg,
  '\u2584': (fg, bg) => `linear-gradient(${bg} 50%, ${fg} 50%)`,
  '\u2580': (fg, bg) => `linear-gradient(${fg} 50%, ${bg} 50%)`,
  '\u258C': (fg, bg) => `linear-gradient(to right, ${fg} 50%, ${bg} 50%)`,
  '\u2590': (fg, bg) => `linear-gradient(to right, ${bg} 50%, ${fg} 50%)`,
};

function css(rgb) {
  return '#' + rgb.toString(16).padStart(6, '0');
}

const page = {
  loadStart: performance.now(),
  firstPictureMs: null,
  firstFrameMs: null,  // when the frame that paints the first picture began
  ended: false,
  saves: 0,
  screenshots: 0,

  passes() {
    return run ? Module._keplets_web_passes(run) : 0;
  },
  // The running system's handle for the page's calls into it; 0 before it starts.
  runHandle() {
    return run;
  },
  // Set by the playground: takes a dropped file that is no .kps app.
  takeDroppedFile: null,
  // Whether the keys typed now are a text field's of the page, not the system's.
  typingElsewhere() {
    const focused = document.activeElement;
    return !!focused && (focused.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(focused.tagName));
  },
  // Writes the app to ./apps/user.kps and starts it as a dropped one starts.
  runUserApp(bytes) {
    Module.FS.writeFile(folder + '/apps/user.kps', bytes);
    persist();
    Module._keplets_web_user_app_dropped(run);
  },
  // Whether everything asked to be saved is in the browser's storage.
  saved() {
    return !saving && !saveAgain && afterSave.length === 0;
  },

  // --- Called by the system ---
  // Fresh systems started since the page loaded: the first, and one for each
  // app that needed one.
  runs: 0,
  freshSystem() {
    page.runs += 1;
  },
  started(pointer) {
    run = pointer;
    say('Running. Drop a .kps file on the page to try an app.');
  },
  openCanvas(width, height) {
    canvas.width = width;
    canvas.height = height;
    canvas.hidden = false;
    textScreen.hidden = true;
  },
  closeCanvas() {
    canvas.hidden = true;
  },
  placeCanvas(width, height, smooth) {
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.classList.toggle('smooth', smooth);
  },
  areaWidth() {
    return area.clientWidth;
  },
  areaHeight() {
    return area.clientHeight;
  },
  canvasLeft() {
    return canvas.getBoundingClientRect().left;
  },
  canvasTop() {
    return canvas.getBoundingClientRect().top;
  },
  putPicture(pixels, width, firstRow, rows) {
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, width * rows * 4);
    context.putImageData(new ImageData(bytes, width, rows), 0, firstRow);
  },
  showText(text, colours, palette, columns, rows) {
    const characters = Array.from(text);
    const colour = (index) => css(Module.HEAPU32[(palette >> 2) + index]);
    textScreen.textContent = '';
    for (let row = 0; row < rows; ++row) {
      const line = document.createElement('div');
      for (let column = 0; column < columns; ++column) {
        const cell = row * columns + column;
        const fg = colour(Module.HEAPU8[colours + cell * 2]);
        const bg = colour(Module.HEAPU8[colours + cell * 2 + 1]);
        const span = document.createElement('span');
        span.textContent = characters[cell];
        const block = blocks[characters[cell]];
        if (block) {
          span.style.background = block(fg, bg);
          span.style.color = 'transparent';
        } else {
          span.style.background = bg;
          span.style.color = fg;
        }
        line.appendChild(span);
      }
      textScreen.appendChild(line);
    }
    canvas.hidden = true;
    textScreen.hidden = false;
  },
  firstPicture() {
    page.firstPictureMs = performance.now();
    requestAnimationFrame(() => {
      page.firstFrameMs = performance.now();
    });
  },
  ended() {
    page.ended = true;
    say('The system has ended. Reload the page to start it again, or drop a .kps file.');
  },
  screenshotSaved() {
    let bytes;
    try {
      bytes = Module.FS.readFile(folder + '/ss/ss.bmp');
    } catch {
      return;  // removed again, by the reset
    }
    if (download.href) URL.revokeObjectURL(download.href);
    download.href = URL.createObjectURL(new Blob([bytes], {type: 'image/bmp'}));
    download.hidden = false;
    page.screenshots += 1;
  },
  persist,
  say,
  sessionText,
};

// The session (every reading the machine gave the systems since the page
// loaded), as the window writes ./ss/session.txt.
function sessionText() {
  if (!run) return '';
  const start = Module._keplets_web_session(run);
  const length = Module._keplets_web_session_length(run);
  return new TextDecoder('latin1').decode(Module.HEAPU8.slice(start, start + length));
}

function downloadSession() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([sessionText()], {type: 'text/plain'}));
  link.download = 'session.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function resetFolder() {
  removeTree(folder);
  persist(() => location.reload());
}

async function dropped(event) {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (!file || !run) return;
  if (!/\.kps$/i.test(file.name)) {
    if (page.takeDroppedFile) page.takeDroppedFile(file);
    else say(`${file.name} is not a .kps app.`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    say(`${file.name} could not be read: ${error.message}`);
    return;
  }
  page.runUserApp(bytes);
  say(`${file.name} runs as apps/user.kps.`);
}

document.getElementById('reset').addEventListener('click', resetFolder);
document.getElementById('session').addEventListener('click', downloadSession);
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', dropped);
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
// The system keeps the focus where it is on a press in the canvas; a text
// field of the page gives it up, so that the keys are the system's again.
canvas.addEventListener('mousedown', () => {
  if (page.typingElsewhere()) document.activeElement.blur();
});

// The system's code is fetched and compiled from here on, while the
// browser still reads the scripts; a server that does not call it
// application/wasm has it compiled once it is all in.
function compileCode() {
  const code = () => fetch('keplets.wasm', {credentials: 'same-origin'});
  const whole = () => code().then((response) => response.arrayBuffer());
  return WebAssembly.compileStreaming(code()).catch(() => whole().then(WebAssembly.compile));
}
const compiled = compileCode();

window.Module = {
  kepletsPage: page,
  canvas,
  instantiateWasm(imports, receive) {
    compiled.then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance), (error) => {
          say('The system could not be loaded: ' + error);
        });
    return {};
  },
  // The stored folder is read back before the system starts, while its code
  // still compiles.
  preInit: [
    () => {
      const FS = Module.FS;
      FS.mkdir(folder);
      FS.mount(FS.filesystems.IDBFS, {}, folder);
      Module.addRunDependency('stored folder');
      FS.syncfs(true, (error) => {
        if (error) say('The folder could not be read from this browser: ' + error);
        Module.removeRunDependency('stored folder');
      });
    },
  ],
  onAbort(what) {
    say('The system stopped: ' + what);
  },
};
window.keplets = page;
})();
