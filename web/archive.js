// "Download all": one ZIP of the PSG files of every file on the page, each
// file's latest conversion, at the paths the command line writes them to (a
// file of a dropped folder keeps its folders). Two files that would write the
// same PSG file give the first one's, as the command line keeps the first.
// fflate.js writes the ZIP; uses elements.js.
"use strict";

const archiveButton = document.getElementById("download-all");
const shownPsgs = new Map();  // a file's section: the PSG files it shows, [{ name, bytes }]

function showInArchive(section, outputs) {
  if (outputs) shownPsgs.set(section, outputs);
  else shownPsgs.delete(section);
  archiveButton.hidden = ![...shownPsgs.values()].some((psgs) => psgs.length);
}

// In the order the files came, as the page shows them.
function archiveOfAll() {
  const files = {};
  for (const section of document.querySelectorAll(".result")) {
    for (const { name, bytes } of shownPsgs.get(section) ?? []) files[name] ??= bytes;
  }
  return fflate.zipSync(files);
}

// The Blob is the one copy kept; its URL is let go once the download has begun.
archiveButton.addEventListener("click", () => {
  const url = URL.createObjectURL(new Blob([archiveOfAll()], { type: "application/zip" }));
  element("a", { href: url, download: "psg-files.zip" }).click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
});
