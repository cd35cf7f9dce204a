// The looks the screen may draw. Every look it stores, from history or from the stream, goes through
// normalizeLook, so the mascot picture is never asked for a pose it does not have.

export type LookMode = 'casual' | 'serious';

export interface Look {
  mode: LookMode;
  expression: string;
}

const EXPRESSIONS: Record<LookMode, readonly string[]> = {
  serious: ['default', 'praise', 'worried'],
  casual: ['default', 'suspicious', 'refuse', 'doomed', 'praise', 'nagging', 'sleeping'],
};

export const DEFAULT_LOOK: Look = { mode: 'casual', expression: 'default' };
export const WAITING_LOOK: Look = { mode: 'casual', expression: 'sleeping' };
export const FAILED_LOOK: Look = { mode: 'casual', expression: 'doomed' };

export function normalizeLook(mode: unknown, expression: unknown): Look {
  if ((mode === 'casual' || mode === 'serious') && typeof expression === 'string') {
    if (EXPRESSIONS[mode].includes(expression)) return { mode, expression };
  }
  return DEFAULT_LOOK;
}

export const MODE_LABELS: Record<LookMode, string> = { casual: '백수 모드', serious: '진지 모드' };
