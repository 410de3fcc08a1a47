// The linter's rules for the page (web/) and the node scripts (web/,
// harness/web/, bench/web/, tests/web/), run from the project's folder:
// ESLint's recommended set.
// The node scripts also hand functions to the page to run there, so they see
// the browser's globals as well as node's.
import js from '@eslint/js';
import globals from 'globals';

export default [
  // shader-files.js is a template for Emscripten's preprocessor ({{{ }}}), not JavaScript yet.
  { ignores: ['**/node_modules/', '**/shader-files.js'] },
  js.configs.recommended,
  {
    files: ['**/*.mjs'],
    languageOptions: {
      sourceType: 'module',
      // _glutReshapeWindow: the viewer's own, called in the page.
      globals: { ...globals.node, ...globals.browser, _glutReshapeWindow: 'readonly' },
    },
  },
  {
    files: ['web/page.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },
];
