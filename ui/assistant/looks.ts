// The looks the screen may draw. Every look it stores, from history or from the stream, goes through
// normalizeLook, so the mascot picture is never asked for a pose it does not have.

import { MASCOT_EXPRESSIONS, type MascotLook } from '../foundation/mascot';

export type Look = MascotLook;

export const DEFAULT_LOOK: Look = { mode: 'casual', expression: 'default' };
export const WAITING_LOOK: Look = { mode: 'casual', expression: 'sleeping' };
export const FAILED_LOOK: Look = { mode: 'casual', expression: 'doomed' };

export function normalizeLook(mode: unknown, expression: unknown): Look {
  if ((mode === 'casual' || mode === 'serious') && typeof expression === 'string') {
    const known: readonly string[] = MASCOT_EXPRESSIONS[mode];
    if (known.includes(expression)) return { mode, expression };
  }
  return DEFAULT_LOOK;
}
