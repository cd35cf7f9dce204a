import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Mascot } from './Mascot';
import { MASCOT_EXPRESSIONS, PICTURE_NAMES, pictureFor } from './mascot';

const MASCOT_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../assets/mascot');

afterEach(cleanup);

describe('mascot pictures', () => {
  it('has a picture for every name', () => {
    for (const name of PICTURE_NAMES) expect(pictureFor(name).url).toMatch(new RegExp(`${name}[^/]*\\.webp`));
  });

  it.each(['serious_sleeping', 'casual_angry', ''])('names the missing file for %j', (name) => {
    expect(() => pictureFor(name)).toThrow(`느긋이 이미지가 없어요: ${name}.webp`);
  });

  it('fails to draw a look that was not normalised', () => {
    expect(() => render(<Mascot look={{ mode: 'serious', expression: 'sleeping' }} size={36} />)).toThrow(
      '느긋이 이미지가 없어요: serious_sleeping.webp',
    );
  });
});

// The picture generator (python) reads the same file, so its shape is checked here as written, not as
// the screens' types assume it.
describe('the face table', () => {
  const table: Record<string, unknown> = JSON.parse(readFileSync(join(MASCOT_DIR, 'faces.json'), 'utf8'));

  it('gives each picture one centre, inside the picture', () => {
    expect(table).toBeTypeOf('object');
    expect(Array.isArray(table)).toBe(false);
    const misshapen = Object.entries(table).filter(([, centre]) => {
      if (typeof centre !== 'object' || centre === null) return true;
      if (Object.keys(centre).sort().join() !== 'x,y') return true;
      return !Object.values(centre).every((value) => typeof value === 'number' && value > 0 && value < 1);
    });
    expect(misshapen).toEqual([]);
  });

  it('names exactly the pictures in the folder, and every look the screens can show', () => {
    const files = readdirSync(MASCOT_DIR)
      .filter((file) => file.endsWith('.webp'))
      .map((file) => file.slice(0, -'.webp'.length));
    expect(Object.keys(table).sort()).toEqual(files.sort());
    const looks = Object.entries(MASCOT_EXPRESSIONS).flatMap(([mode, expressions]) =>
      expressions.map((expression) => `${mode}_${expression}`),
    );
    expect(PICTURE_NAMES).toEqual(expect.arrayContaining(looks));
  });
});

describe('Mascot', () => {
  it('draws the whole figure in a square box, the name winning over the look', () => {
    render(<Mascot name="master" look={{ mode: 'casual', expression: 'doomed' }} size={360} />);
    const img = screen.getByRole('img', { name: '느긋이' });
    expect(img.className).toBe('neugeuti-full');
    expect(img.getAttribute('src')).toContain('master');
    expect([img.style.width, img.style.height]).toEqual(['360px', '360px']);
  });

  it.each([
    // The sleeping figure leans left, so its face is not where the standing ones have it.
    { look: { mode: 'casual', expression: 'sleeping' }, size: 36, left: 18 - 0.39 * 108, top: 18 - 0.2 * 108 },
    { look: { mode: 'serious', expression: 'worried' }, size: 100, left: 50 - 0.47 * 300, top: 50 - 0.165 * 300 },
  ] as const)('crops the avatar of $look.mode/$look.expression around the face', ({ look, size, left, top }) => {
    const { container } = render(<Mascot look={look} variant="avatar" size={size} />);
    const circle = container.firstElementChild as HTMLElement;
    expect(circle.className).toBe('neugeuti-avatar');
    expect([circle.style.width, circle.style.height]).toEqual([`${size}px`, `${size}px`]);
    const img = screen.getByRole('img', { name: '느긋이' });
    expect(img.getAttribute('src')).toContain(`${look.mode}_${look.expression}`);
    expect(parseFloat(img.style.left)).toBeCloseTo(left, 6);
    expect(parseFloat(img.style.top)).toBeCloseTo(top, 6);
    expect([img.style.width, img.style.height]).toEqual([`${3 * size}px`, `${3 * size}px`]);
  });
});
