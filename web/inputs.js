// The files a drop or a chooser brings, each as { file, path }: path is what
// the command line would be given, a file's own name, or for a file of a
// folder its path from the folder's parent ("music/disc 1/song.vgm"). A
// folder stands for the .vgm and .vgz files below it at any depth (in any
// letter case), in byte order of their UTF-8 paths, as on the command line.
// Uses jobs.js (the converter's facts).
"use strict";

// A name that ends in one of the converter's endings of VGM logs, in any
// letter case of ASCII, as the command line's folder listing takes it.
function hasVgmName(name) {
  const lower = name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
  return FACTS.vgmEndings.some((ending) => lower.endsWith(ending));
}

// A drop's entries are taken before anything is awaited: its items are gone
// once the drop's event has ended. Each folder is read by its entry and,
// where that fails (Chromium refuses a page opened from file:// that way),
// by its handle of the File System Access API; the files of the drop that
// can be read are { inputs }, the folders that could not be, { unread }.
async function droppedInputs(dataTransfer) {
  const dropped = [...dataTransfer.items].filter((item) => item.kind === "file").map((item) => ({
    entry: item.webkitGetAsEntry?.(), file: item.getAsFile(), handle: item.getAsFileSystemHandle?.()?.catch(() => null),
  }));
  const inputs = [];
  const unread = [];
  for (const { entry, file, handle } of dropped) {
    if (!entry?.isDirectory) {
      if (file) inputs.push({ file, path: file.name });
      continue;
    }
    const found = await folderInputs(entry).catch(() => null) ?? await handleInputs(await handle).catch(() => null);
    if (found) inputs.push(...found);
    else unread.push(entry.name);
  }
  return { inputs, unread };
}

// A folder by its handle, the files below it with their paths from its parent.
async function handleInputs(folder) {
  if (folder?.kind !== "directory") return null;
  await converterFacts;
  const found = [];
  const pending = [[folder, folder.name]];
  while (pending.length) {
    const [directory, path] = pending.pop();
    for await (const [name, handle] of directory.entries()) {
      if (handle.kind === "directory") pending.push([handle, `${path}/${name}`]);
      else if (hasVgmName(name)) found.push({ file: await handle.getFile(), path: `${path}/${name}` });
    }
  }
  return inByteOrder(found);
}

// The files of the folder chooser (<input webkitdirectory>), which come with
// their paths from the chosen folder's parent.
async function chosenFolderInputs(files) {
  await converterFacts;
  return inByteOrder(files.filter((file) => hasVgmName(file.name)).map((file) => ({ file, path: file.webkitRelativePath })));
}

// Read with a list of the folders still to read rather than by recursion.
async function folderInputs(folder) {
  await converterFacts;
  const found = [];
  const pending = [folder];
  while (pending.length) {
    for (const entry of await entriesOf(pending.pop())) {
      if (entry.isDirectory) pending.push(entry);
      else if (hasVgmName(entry.name)) found.push({ file: await fileOf(entry), path: entry.fullPath.replace(/^\//, "") });
    }
  }
  return inByteOrder(found);
}

// A folder's reader gives its entries a batch at a time, until an empty one.
async function entriesOf(folder) {
  const reader = folder.createReader();
  const entries = [];
  for (;;) {
    const batch = await new Promise((settle, fail) => reader.readEntries(settle, fail));
    if (!batch.length) return entries;
    entries.push(...batch);
  }
}

function fileOf(entry) {
  return new Promise((settle, fail) => entry.file(settle, fail));
}

function inByteOrder(inputs) {
  const encoder = new TextEncoder();
  const keyed = inputs.map((input) => ({ key: encoder.encode(input.path), input }));
  keyed.sort((a, b) => compareBytes(a.key, b.key));
  return keyed.map(({ input }) => input);
}

function compareBytes(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] !== b[i]) return a[i] - b[i];
  return a.length - b.length;
}
