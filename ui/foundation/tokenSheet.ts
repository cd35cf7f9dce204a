// Build-time only: the tokens as a style sheet, `tokens.css` beside the built screens, for pages that are
// not the screens and cannot run their script (the desktop host's own page for a video that cannot load).
// They take the screens' colours and scales from here instead of keeping copies that drift.
import type { Plugin } from 'vite';
import { tokenProperties } from './tokens.ts';

/** The file name in the build's output. */
export const TOKEN_SHEET_FILE = 'tokens.css';

/** Every token as a custom property of `:root`. */
export function tokenSheet(): string {
  const lines = tokenProperties().map(([property, value]) => `  ${property}: ${value};`);
  return `:root {\n${lines.join('\n')}\n}\n`;
}

/** Emits `TOKEN_SHEET_FILE` with every build. */
export function tokenSheetPlugin(): Plugin {
  return {
    name: 'neugeut:token-sheet',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: TOKEN_SHEET_FILE, source: tokenSheet() });
    },
  };
}
