// Build-time only (run by the Vite config, never shipped): the Pretendard rules the screens use.
//
// Each weight comes as the `pretendard` package's split by Unicode ranges, so a page fetches and decodes
// only the pieces whose characters it draws (a screen of Korean text needs a handful, not all 3 MB of the
// four whole fonts). Only the WOFF2 files are named: every web view the screens run in reads WOFF2, and a
// WOFF fallback would only put 368 more files into the bundle.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

/** The module the screens import for the typeface. */
export const TYPEFACE_MODULE = 'virtual:pretendard.css';

/** The package's file name of each weight the screens use, and the CSS weights it serves. */
export const TYPEFACE_WEIGHTS = [
  { file: 'Pretendard-Regular', weight: '400' },
  { file: 'Pretendard-Medium', weight: '500' },
  { file: 'Pretendard-SemiBold', weight: '600' },
  // The extra bold titles are drawn with Bold too: one file fewer for a difference few would see.
  { file: 'Pretendard-Bold', weight: '700 800' },
] as const;

/** The folder of the package's static web fonts and their style sheets. */
export function pretendardStaticDir(): string {
  const packageJson = createRequire(import.meta.url).resolve('pretendard/package.json');
  return join(dirname(packageJson), 'dist', 'web', 'static');
}

const FACE = /@font-face\s*{[^}]*}/g;
const WOFF_FALLBACK = /,\s*url\(\.\/woff-dynamic-subset\/[^)]*\)\s*format\('woff'\)/;
const WEIGHT = /font-weight:\s*\d+;/;
const WOFF2 = /url\(\.\/woff2-dynamic-subset\/[\w.-]+\.woff2\) format\('woff2'\)/;

/**
 * The @font-face rules of the four weights, with addresses relative to `staticDir`. Throws when the
 * package's style sheets no longer look as expected, so a changed package fails the build instead of
 * silently losing the typeface.
 */
export function typefaceRules(staticDir: string): string {
  return TYPEFACE_WEIGHTS.map(({ file, weight }) => {
    const sheet = readFileSync(join(staticDir, `${file}.css`), 'utf8');
    const faces = sheet.match(FACE) ?? [];
    if (faces.length === 0) throw new Error(`${file}.css has no @font-face rules`);
    return faces
      .map((face) => {
        if (!WOFF2.test(face) || !WEIGHT.test(face) || !face.includes('unicode-range'))
          throw new Error(`${file}.css has a rule of an unknown shape: ${face}`);
        return face.replace(WOFF_FALLBACK, '').replace(WEIGHT, `font-weight: ${weight};`);
      })
      .join('\n');
  }).join('\n');
}

/** The module whose default export is every Hangul syllable the screens' own texts use, once each. */
export const SCREEN_CHARACTERS_MODULE = 'virtual:screen-characters';

const HANGUL_SYLLABLE = /[\uac00-\ud7a3]/g;
const NOT_SHIPPED = /(\.test\.|\.d\.ts$|\/(bench|e2e|gallery)\/)/;

/**
 * The Hangul syllables in the screens' sources under `uiDir` (tests, benchmarks, browser tests and the
 * gallery left out), sorted: what loading the typeface ahead of time asks for, so that the pieces a page's
 * labels need are at hand before the page is first opened.
 */
export function screenCharacters(uiDir: string): string {
  const found = new Set<string>();
  for (const entry of readdirSync(uiDir, { recursive: true, withFileTypes: true })) {
    const path = join(entry.parentPath, entry.name);
    if (!entry.isFile() || !/\.tsx?$/.test(entry.name) || NOT_SHIPPED.test(path)) continue;
    for (const syllable of readFileSync(path, 'utf8').match(HANGUL_SYLLABLE) ?? []) found.add(syllable);
  }
  return [...found].sort().join('');
}

/**
 * Serves `TYPEFACE_MODULE`, as if it were a style sheet beside the package's font files, and
 * `SCREEN_CHARACTERS_MODULE` from the sources under `uiDir`.
 */
export function typefacePlugin(uiDir = join(dirname(fileURLToPath(import.meta.url)), '..')): Plugin {
  const staticDir = pretendardStaticDir();
  // Not a real file: the id only places the sheet where its relative addresses resolve.
  const id = join(staticDir, 'neugeut-typeface.css');
  const charactersId = `\0${SCREEN_CHARACTERS_MODULE}`;
  return {
    name: 'neugeut:typeface',
    enforce: 'pre',
    resolveId: (source) =>
      source === TYPEFACE_MODULE ? id : source === SCREEN_CHARACTERS_MODULE ? charactersId : undefined,
    load: (loaded) =>
      loaded === id
        ? typefaceRules(staticDir)
        : loaded === charactersId
          ? `export default ${JSON.stringify(screenCharacters(uiDir))};`
          : undefined,
  };
}
