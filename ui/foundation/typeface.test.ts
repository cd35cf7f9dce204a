import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { pretendardStaticDir, screenCharacters, typefaceRules, TYPEFACE_WEIGHTS } from './typeface';

type Face = { weight: string; file: string; ranges: [number, number][] };

function facesOf(css: string): Face[] {
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body = '']) => {
    const weight = /font-weight:\s*([^;]+);/.exec(body)?.[1] ?? '';
    const urls = [...body.matchAll(/url\(([^)]*)\)/g)].map((match) => match[1] ?? '');
    expect(urls, body).toHaveLength(1);
    const ranges = (/unicode-range:\s*([^;]+);/.exec(body)?.[1] ?? '').split(',').map((range) => {
      const [from = '', to = from] = range.trim().replace(/^U\+/i, '').split('-');
      return [parseInt(from, 16), parseInt(to, 16)] as [number, number];
    });
    return { weight, file: urls[0] ?? '', ranges };
  });
}

describe('the typeface rules', () => {
  const dir = pretendardStaticDir();
  const faces = facesOf(typefaceRules(dir));

  it('name only WOFF2 pieces of the package that exist', () => {
    expect(faces.length).toBeGreaterThan(TYPEFACE_WEIGHTS.length);
    for (const face of faces) {
      expect(face.file).toMatch(/^\.\/woff2-dynamic-subset\/Pretendard-\w+\.subset\.\d+\.woff2$/);
      expect(existsSync(join(dir, face.file)), face.file).toBe(true);
    }
  });

  // Every character of the screens' text must fall in some piece of each weight, or it would be drawn in
  // another font.
  it.each(TYPEFACE_WEIGHTS)('cover Korean, Latin, digits and signs in $file', ({ file, weight }) => {
    const own = faces.filter((face) => face.weight === weight);
    expect(own.every((face) => face.file.includes(`/${file}.subset.`))).toBe(true);
    const covered = (code: number) => own.some((face) => face.ranges.some(([from, to]) => from <= code && code <= to));
    for (const text of ['느긋살이 가나다 힣 똠방각하', 'Pretendard ABC xyz', '0123456789', '₩1,235원 · 100% → ±']) {
      for (const character of text) expect(covered(character.codePointAt(0) ?? 0), `${character} in ${weight}`).toBe(true);
    }
  });

  it('refuse a package whose style sheets changed shape', () => {
    const changed = mkdtempSync(join(tmpdir(), 'typeface-'));
    try {
      for (const { file } of TYPEFACE_WEIGHTS)
        writeFileSync(join(changed, `${file}.css`), "@font-face { font-family: 'Pretendard'; src: url(./other.ttf); }");
      expect(() => typefaceRules(changed)).toThrow(/unknown shape/);
      writeFileSync(join(changed, 'Pretendard-Regular.css'), '/* no rules */');
      expect(() => typefaceRules(changed)).toThrow(/no @font-face rules/);
    } finally {
      rmSync(changed, { recursive: true, force: true });
    }
  });
});

describe('the screens\' characters', () => {
  it('are the Hangul syllables of the shipped sources, once each and sorted', () => {
    // Tests, benchmarks, browser tests, the gallery, declarations and other files are not shipped.
    const ui = mkdtempSync(join(tmpdir(), 'neugeut-characters-'));
    try {
      const files: Record<string, string> = {
        'money/LedgerPage.tsx': "<h1>가계부</h1> 'Ledger' 나가",
        'money/ledger.ts': "throw new Error('가계부를 못 읽었어요');",
        'money/ledger.test.ts': "expect('테스트')",
        'money/bench/main.tsx': "'벤치'",
        'e2e/ledger.spec.ts': "'브라우저'",
        'foundation/gallery/main.tsx': "'갤러리'",
        'foundation/env.d.ts': "// '선언'",
        'foundation/notes.md': '문서',
      };
      for (const [path, text] of Object.entries(files)) {
        mkdirSync(join(ui, path, '..'), { recursive: true });
        writeFileSync(join(ui, path), text);
      }
      expect(screenCharacters(ui)).toBe('가계나를못부어었요읽');
    } finally {
      rmSync(ui, { recursive: true, force: true });
    }
  });
});
