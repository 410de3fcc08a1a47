// Makes a program's page one file: its own script, the program (its
// JavaScript with the .wasm inside it) and its shipped shader files inline in
// the page, so that the first frame waits for no request after the page's
// own. Run by the build (web-program.cmake):
//
//   node web/inline-page.mjs PAGE OUT PAGE_SCRIPT PROGRAM_SCRIPT SHADER_FILE...
//
// PAGE is the page made from page.html.in, holding the three markers below;
// the program's script is minified again by terser, with its top-level names
// too (a quarter of its bytes), where terser is installed.
import { readFile, writeFile } from 'node:fs/promises';
import { basename } from 'node:path';

const [pagePath, outPath, pageScriptPath, programPath, ...shaderPaths] = process.argv.slice(2);
if (!programPath) {
  console.error('usage: node web/inline-page.mjs PAGE OUT PAGE_SCRIPT PROGRAM_SCRIPT SHADER_FILE...');
  process.exit(2);
}

// Script text inside <script>: "</script" would end the element early, and
// "<!--" would change how the rest is parsed. Neither occurs in what the
// build makes; one that did is a build error rather than a broken page.
function scriptText(text, what) {
  if (/<\/script|<!--|<script/i.test(text)) {
    console.error(`inline-page: ${what} holds "</script", "<script" or "<!--" and cannot be inlined`);
    process.exit(1);
  }
  return text;
}

let program = await readFile(programPath, 'utf8');
try {
  const { minify } = await import('terser');
  // The page calls Module and _glutReshapeWindow by name: kept, and named so.
  const byName = ['Module', '_glutReshapeWindow'];
  const result = await minify(program, {
    toplevel: true, compress: { top_retain: byName }, mangle: { reserved: byName },
  });
  program = result.code;
} catch (error) {
  if (error.code !== 'ERR_MODULE_NOT_FOUND') throw error;
}

// The texts as JSON, "<" escaped so that no "</script" ends the element.
// They are byte for byte the files, which the page compares with the served
// ones: a file that is not UTF-8 cannot be carried so.
const shaders = {};
for (const path of shaderPaths) {
  const bytes = await readFile(path);
  const text = bytes.toString('utf8');
  if (!Buffer.from(text, 'utf8').equals(bytes)) {
    console.error(`inline-page: ${path} is not UTF-8, and the page carries its shipped shaders as UTF-8`);
    process.exit(1);
  }
  shaders[basename(path)] = text;
}

const markers = {
  '<!-- inline: shaders -->': JSON.stringify(shaders).replaceAll('<', '\\u003c'),
  '<!-- inline: program -->': scriptText(program, programPath),
  '<!-- inline: page.js -->': scriptText(await readFile(pageScriptPath, 'utf8'), pageScriptPath),
};
let page = await readFile(pagePath, 'utf8');
for (const [marker, text] of Object.entries(markers)) {
  const parts = page.split(marker);
  if (parts.length !== 2) {
    console.error(`inline-page: ${pagePath} should hold "${marker}" once`);
    process.exit(1);
  }
  // Joined rather than replaced: the text may hold "$&" and the like.
  page = parts.join(text);
}
await writeFile(outPath, page);
