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

// --- The folder in the browser's storage ---------------------------------
// One record a file or folder of the folder, keyed by its path, in the form
// earlier pages kept it ({timestamp, mode, contents}, with an index of the
// timestamps), and one record under `generationKey`: the number of the last
// page to have read the folder. The folder is read whole before the system
// starts and compared whole at every save, byte for byte, with what the
// storage holds, so that the storage gets a file's own bytes, copied, and
// never a view the file system goes on using. A save commits only while no
// page has read the folder since this one did: the late save of a page being
// left (a reload, a second tab) can never overwrite what a newer page holds.
const storeName = 'FILE_DATA';
const generationKey = 'generation';
const storage = {
  db: null,            // open once the folder was read
  generation: 0,       // this page's number among those that read the folder
  held: new Map(),     // path -> {mode, bytes (null for a folder)}, as stored
  failure: null,       // why the folder cannot be saved, once known
  // While the system runs on the shipped files and the storage is looked at
  // for a folder (none is marked as stored): saves wait, since a save makes
  // the storage hold what the file system holds.
  checking: false,
};

// Whether the browser's storage may hold this page's folder: a mark kept
// beside it from the first save on, read at once where the storage itself
// takes long to come up (it is made anew in a fresh browser). Where the mark
// cannot be read, the folder may be stored.
const storedMark = 'keplets-folder-stored';
function mayBeStored() {
  try {
    return localStorage.getItem(storedMark) !== null;
  } catch {
    return true;
  }
}
function markStored() {
  try {
    localStorage.setItem(storedMark, '1');
  } catch {
  }
}

function openStorage(done) {
  let request;
  try {
    request = indexedDB.open(folder, 21);
  } catch (error) {
    return done(error);
  }
  request.onupgradeneeded = () => {
    const db = request.result;
    const store = db.objectStoreNames.contains(storeName) ?
        request.transaction.objectStore(storeName) :
        db.createObjectStore(storeName);
    if (!store.indexNames.contains('timestamp'))
      store.createIndex('timestamp', 'timestamp', {unique: false});
  };
  request.onsuccess = () => {
    // A later build's page that changes the storage's form is not held up
    // by this one, which then saves no more.
    request.result.onversionchange = () => request.result.close();
    done(null, request.result);
  };
  request.onerror = (event) => {
    event.preventDefault();
    done(request.error);
  };
}

// Every file and folder under the folder now, each file's bytes a copy.
function folderNow() {
  const FS = Module.FS;
  const entries = new Map();
  const walk = (path) => {
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path + '/' + name;
      const stat = FS.stat(child);
      if (FS.isDir(stat.mode)) {
        entries.set(child, {mode: stat.mode, timestamp: stat.mtime, bytes: null});
        walk(child);
      } else if (FS.isFile(stat.mode)) {
        entries.set(child, {mode: stat.mode, timestamp: stat.mtime, bytes: FS.readFile(child)});
      }
    }
  };
  walk(folder);
  return entries;
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

function sameEntry(a, b) {
  if (!a || a.mode !== b.mode || (a.bytes === null) !== (b.bytes === null)) return false;
  return a.bytes === null || sameBytes(a.bytes, b.bytes);
}

// The shipped files (this build's, in keplets.data as data.js names them),
// laid over the stored folder at every start: user files (user.kps,
// screenshots, the debug log) stay, the system's own are always this
// build's. A file already as shipped stays untouched, so that no save writes
// it again. Each is written once, straight from the fetched bytes.
function layShippedFolder(bytes, to) {
  const FS = Module.FS;
  FS.mkdirTree(to);
  for (const name of window.kepletsShipped.folders) FS.mkdirTree(to + '/' + name);
  for (const [name, start, end] of window.kepletsShipped.files) {
    const target = to + '/' + name;
    const shipped = bytes.subarray(start, end);
    try {
      const old = FS.analyzePath(target).exists ? FS.readFile(target) : null;
      if (!old || !sameBytes(old, shipped)) FS.writeFile(target, shipped);
    } catch {
      // A folder of the user's where a shipped file goes stays.
    }
  }
}

// Lays the stored records into the file system. A file record without its
// bytes is left out (and named) rather than laid as an empty file.
function layRecords(paths, records) {
  const FS = Module.FS;
  const unreadable = [];
  const order = paths.map((path, n) => [String(path), records[n]])
                    .filter(([path]) => path.startsWith(folder + '/'))
                    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  for (const [path, record] of order) {
    const mode = record && record.mode;
    let laid = false;
    try {
      if (FS.isDir(mode)) {
        FS.mkdirTree(path);
        storage.held.set(path, {mode, bytes: null});
        laid = true;
      } else if (FS.isFile(mode) && ArrayBuffer.isView(record.contents)) {
        // Written without handing the array over: the file system copies it.
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, new Uint8Array(record.contents.buffer, record.contents.byteOffset,
                                          record.contents.byteLength));
        FS.chmod(path, mode);
        storage.held.set(path, {mode, bytes: FS.readFile(path)});
        laid = true;
      } else {
        unreadable.push(path);
        continue;
      }
      const time = record.timestamp instanceof Date ? record.timestamp.getTime() : NaN;
      if (Number.isFinite(time)) FS.utime(path, time, time);
    } catch (error) {
      // A file the write left half made (or empty) goes, so that no save
      // writes it over the stored one, which stays as it is.
      if (!laid && FS.isFile(mode)) {
        try {
          FS.unlink(path);
        } catch {
        }
      }
      if (!laid) unreadable.push(path);
    }
  }
  return unreadable;
}

// Takes this page's number and reads every stored record, in one
// transaction; done(failure text or null, paths, records) after.
function readStorage(done) {
  openStorage((error, db) => {
    if (error) return done(String(error));
    let transaction;
    try {
      transaction = db.transaction(storeName, 'readwrite');
    } catch (thrown) {
      return done(String(thrown));
    }
    const store = transaction.objectStore(storeName);
    store.get(generationKey).onsuccess = (event) => {
      const last = event.target.result;
      storage.generation =
          (last && Number.isSafeInteger(last.generation) ? last.generation : 0) + 1;
      store.put({generation: storage.generation}, generationKey);
    };
    const paths = store.getAllKeys();
    const records = store.getAll();
    transaction.oncomplete = () => {
      storage.db = db;
      const keep = paths.result.map((path, n) => [path, records.result[n]])
                       .filter(([path]) => path !== generationKey);
      done(null, keep.map(([path]) => path), keep.map(([, record]) => record));
    };
    transaction.onabort = () => done(String(transaction.error || 'the storage refused'));
  });
}

// Reads the stored folder before the system starts; done(failure text or
// null, lay) after, where lay() lays it into the file system and gives the
// failure text of what it could not lay. The file system writes through the
// system's memory, which exists only once its code is running: a file laid
// before then would be left empty.
function readStoredFolder(done) {
  readStorage((failure, paths, records) => {
    if (failure) return done(failure, () => null);
    done(null, () => {
      const unreadable = layRecords(paths, records);
      return unreadable.length > 0 ?
          'these stored files could not be read: ' + unreadable.join(', ') :
          null;
    });
  });
}

// With no folder marked as stored the system starts on the shipped files at
// once, while the storage comes up; a folder found there after all (its mark
// was removed alone) is read as any stored folder is, by loading the page
// again now that the mark says so. Nothing is saved meanwhile.
function checkNothingStored() {
  storage.checking = true;
  readStorage((failure, paths, records) => {
    const files = failure ? [] : records.filter((record) => !(record && Module.FS.isDir(record.mode)));
    if (files.length > 0) {
      // The saves wait for good: the page goes, or cannot keep the mark
      // that would make it read the folder when loaded again.
      storage.db = null;
      markStored();
      if (mayBeStored()) reloadPage();
      else say('The folder stored in this browser could not be read: the page cannot mark it.');
      return;
    }
    if (failure) {
      storage.failure = failure;
      say('The folder could not be read from this browser: ' + failure);
    } else {
      paths.forEach((path, n) => storage.held.set(String(path), {mode: records[n].mode, bytes: null}));
    }
    storage.checking = false;
    if (saveAgain || afterSave.length > 0) persist();
  });
}

// Writes to the storage whatever of the folder differs from what it holds
// (and removes what the folder no longer has), in one transaction that
// commits only while this page is the last to have read the folder.
function saveFolder(done) {
  if (!storage.db) return done(storage.failure || 'the folder was never read from this browser');
  markStored();
  const now = folderNow();
  let transaction;
  try {
    transaction = storage.db.transaction(storeName, 'readwrite');
  } catch (error) {
    return done(String(error));
  }
  const store = transaction.objectStore(storeName);
  let newer = false;
  store.get(generationKey).onsuccess = (event) => {
    const last = event.target.result;
    if (!last || last.generation !== storage.generation) {
      newer = true;
      transaction.abort();
      return;
    }
    for (const [path, entry] of now) {
      if (sameEntry(storage.held.get(path), entry)) continue;
      const record = {timestamp: entry.timestamp, mode: entry.mode};
      if (entry.bytes !== null) record.contents = entry.bytes;
      store.put(record, path);
    }
    for (const path of storage.held.keys()) {
      if (!now.has(path)) store.delete(path);
    }
  };
  transaction.oncomplete = () => {
    storage.held = now;
    done(null);
  };
  transaction.onabort = () => {
    if (newer) {
      storage.failure = 'the page was opened again since, and the folder is kept there';
      storage.db = null;
    }
    done(newer ? storage.failure : String(transaction.error || 'the storage refused'));
  };
}

// One save at a time; a request made meanwhile runs once the current one is
// done. `done` is called after the save that includes the request, whether
// it succeeded or not.
let saving = false;
let saveAgain = false;
let afterSave = [];
let saveFailure = null;  // the last save's failure, null after one that succeeded
// From the first picture until it is painted: the save that start-up asks
// for waits, so that the picture is not held back by it.
let paintPending = false;
function persist(done) {
  if (done) afterSave.push(done);
  if (saving || storage.checking || paintPending) {
    saveAgain = true;
    return;
  }
  saving = true;
  saveAgain = false;
  const waiting = afterSave;
  afterSave = [];
  saveFolder((failure) => {
    saving = false;
    saveFailure = failure;
    if (failure) say('The folder could not be saved in this browser: ' + failure);
    page.saves += 1;
    waiting.forEach((callback) => callback());
    if (saveAgain || afterSave.length > 0) persist();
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

// The header's contents, held back while the page starts (page.css), come
// in; should they make the header taller than the height it kept, the canvas
// is placed again in the area left.
function showHeader() {
  if (!document.body.classList.contains('starting')) return;
  document.body.classList.remove('starting');
  if (run) Module._keplets_web_area_changed(run);
}
// A page that shows no picture soon (its code comes in slowly, or could not
// be loaded) shows its header, and so its status, all the same.
setTimeout(showHeader, 250);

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
    return page.savesSettled() && saveFailure === null;
  },
  // Whether no save is waiting or running (each may have failed).
  savesSettled() {
    return !storage.checking && !paintPending && !saving && !saveAgain && afterSave.length === 0;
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
    paintPending = true;
    const painted = () => {
      if (!paintPending) return;
      paintPending = false;
      if (saveAgain || afterSave.length > 0) persist();
    };
    requestAnimationFrame(() => {
      page.firstFrameMs = performance.now();
      setTimeout(() => {
        showHeader();
        painted();
      });
    });
    setTimeout(painted, 250);  // a hidden page paints no frame
  },
  // (A name of its own: `ended` is the flag that says so.)
  systemEnded() {
    showHeader();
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

// Loads the page again. The system's passes stop at once: a frame of them
// would hold the new page back by as long as it lasts.
function reloadPage() {
  if (run) Module._keplets_web_leave(run);
  location.reload();
}

function resetFolder() {
  removeTree(folder);
  persist(reloadPage);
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
// The shipped files, fetched from here on as well.
let shippedBytes = null;
// Lays the stored folder read before the system's code runs (see
// readStoredFolder); the failure text of what it could not lay, or null.
let layStoredFolder = () => null;
const shipped = fetch('keplets.data', {credentials: 'same-origin'}).then((response) => {
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
  return response.arrayBuffer();
});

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
  // still compiles; with none marked the system starts without it.
  preInit: [
    () => {
      Module.addRunDependency('shipped files');
      shipped.then((buffer) => {
        shippedBytes = new Uint8Array(buffer);
        Module.removeRunDependency('shipped files');
      }, (error) => say('The shipped files could not be loaded: ' + error.message));
      Module.FS.mkdir(folder);
      if (!mayBeStored()) return checkNothingStored();
      Module.addRunDependency('stored folder');
      readStoredFolder((failure, lay) => {
        if (failure) say('The folder could not be read from this browser: ' + failure);
        if (!storage.db) storage.failure = failure;
        layStoredFolder = lay;
        Module.removeRunDependency('stored folder');
      });
    },
  ],
  // Before main: the shipped files over the stored folder, and ss/ for the
  // screenshots.
  onRuntimeInitialized() {
    const failure = layStoredFolder();
    if (failure) say('The folder could not be read from this browser: ' + failure);
    layShippedFolder(shippedBytes, folder);
    Module.FS.mkdirTree(folder + '/ss');
  },
  onAbort(what) {
    say('The system stopped: ' + what);
  },
};
window.keplets = page;
})();
