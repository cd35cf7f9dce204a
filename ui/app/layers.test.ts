import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Arrows point down: the foundation knows no page area and not the composition root, and no area
// knows the composition root. The check lives here, in the composition root, the one folder that may
// name every area; a page added in `ui/app` and its own area then never touches `ui/foundation`.

const HERE = fileURLToPath(import.meta.url);
const UI = resolve(dirname(HERE), '..');
const SOURCE = /\.(ts|tsx|mts|mjs|js)$/;

/** Every module a source names: static and dynamic imports, re-exports, side-effect imports and globs. */
function specifiersOf(source: string): string[] {
  const patterns = [
    /\b(?:import|export)\s[^'"]*?\bfrom\s*(['"])([^'"]+)\1/g,
    /\bimport\s*(['"])([^'"]+)\1/g,
    /\bimport\s*\(\s*(['"])([^'"]+)\1/g,
    /\bimport\.meta\.glob(?:<[^>]*>)?\(\s*(['"])([^'"]+)\1/g,
  ];
  return patterns.flatMap((pattern) => [...source.matchAll(pattern)].map((match) => match[2] ?? ''));
}

/** The folder right under `ui/` that a relative specifier lands in, or null outside `ui/` or for a package. */
function uiFolderOf(file: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const target = relative(UI, resolve(dirname(file), specifier));
  if (target.startsWith('..')) return null;
  return target.split(sep)[0] ?? null;
}

function sourcesUnder(folder: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: 'utf8' })
    .filter((path) => SOURCE.test(path) && !path.split(sep).includes('node_modules'))
    .map((path) => join(folder, path));
}

/** Each import from a file under `ui/<folder>` into a `ui/` folder that `allowed` refuses, as "file → specifier". */
function wrongArrows(folder: string, allowed: (target: string) => boolean): string[] {
  return sourcesUnder(join(UI, folder)).flatMap((file) =>
    specifiersOf(readFileSync(file, 'utf8'))
      .filter((specifier) => {
        const target = uiFolderOf(file, specifier);
        return target !== null && !allowed(target);
      })
      .map((specifier) => `${relative(UI, file)} → ${specifier}`),
  );
}

describe('import arrows', () => {
  it('finds every kind of import a source can write', () => {
    const source = [
      "import { Shell } from '../app/pages';",
      'import type { Webtoon } from "../webtoons/webtoons";',
      "export { moneyText } from '../money/ledger';",
      "import '../daily/daily.css';",
      "const Page = lazy(() => import('../game/GamePage'));",
      "const files = import.meta.glob<string>('../assistant/*.webp', { eager: true });",
      "import {\n  a,\n  b,\n} from './frames';",
    ].join('\n');
    const file = join(UI, 'foundation', 'example.tsx');
    expect(specifiersOf(source).map((specifier) => uiFolderOf(file, specifier)).sort()).toEqual(
      ['app', 'assistant', 'daily', 'foundation', 'game', 'money', 'webtoons'].sort(),
    );
    expect(uiFolderOf(file, '../../assets/mascot/faces.json')).toBeNull();
    expect(uiFolderOf(file, 'react')).toBeNull();
  });

  it('keeps the foundation below every page area and the composition root', () => {
    expect(wrongArrows('foundation', (target) => target === 'foundation')).toEqual([]);
  });

  it.each(
    readdirSync(UI, { withFileTypes: true })
      .filter((entry) => entry.isDirectory() && entry.name !== 'app' && entry.name !== 'node_modules' && !entry.name.startsWith('dist'))
      .map((entry) => entry.name),
  )('keeps ui/%s from importing the composition root', (folder) => {
    expect(wrongArrows(folder, (target) => target !== 'app')).toEqual([]);
  });
});
