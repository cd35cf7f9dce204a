import { describe, expect, it } from 'vitest';
import { tokenSheet } from './tokenSheet';
import { tokenProperties } from './tokens';

describe('tokenSheet', () => {
  it('declares every token on :root with the value the screens write', () => {
    const sheet = tokenSheet();
    expect(sheet.startsWith(':root {\n')).toBe(true);
    for (const [property, value] of tokenProperties()) expect(sheet).toContain(`  ${property}: ${value};\n`);
    expect(sheet.match(/;\n/g)).toHaveLength(tokenProperties().length);
  });
});
