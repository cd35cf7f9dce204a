// What an action card shows, worked out from the record and the clock each time it is drawn.

import type { ActionRecord } from './records';

export const UNDO_WINDOW_MS = 600_000;

interface KindRule {
  note: string;
  undoable: boolean;
}

const KINDS: Record<string, KindRule> = {
  meal_log: { note: '식단에 넣었어', undoable: true },
  routine_change: { note: '루틴 바꿔놨어', undoable: false },
  memory: { note: '기억했어', undoable: false },
  ledger_entry: { note: '가계부에 적었어', undoable: true },
  ledger_budget: { note: '예산 바꿔놨어', undoable: false },
  workout_log: { note: '운동 기록에 넣었어', undoable: true },
  weight_log: { note: '체중 적었어', undoable: true },
  webtoon_save: { note: '웹툰 목록 바꿔놨어', undoable: true },
  trade: { note: '매매 기록에 넣었어', undoable: false },
  record_delete: { note: '지웠어', undoable: false },
};

export type CardState =
  | { kind: 'decision'; applyLabel: string }
  | { kind: 'note'; note: string; undo: boolean };

function kindRule(kind: string): KindRule | undefined {
  return Object.hasOwn(KINDS, kind) ? KINDS[kind] : undefined;
}

export function cardState(action: ActionRecord, now: number): CardState {
  if (action.status === 'pending' && Date.parse(action.expires_at) > now) {
    return { kind: 'decision', applyLabel: action.kind === 'record_delete' ? '지우기' : '저장' };
  }
  switch (action.status) {
    case 'applied': {
      const rule = kindRule(action.kind);
      const decided = action.decided_at === null ? NaN : Date.parse(action.decided_at);
      const undo = action.auto && rule?.undoable === true && now - decided < UNDO_WINDOW_MS;
      return { kind: 'note', note: rule?.note ?? '', undo };
    }
    case 'reverted':
      return { kind: 'note', note: '되돌렸어', undo: false };
    case 'cancelled':
      return { kind: 'note', note: '취소했어', undo: false };
    case 'stale':
      return { kind: 'note', note: '그사이 바뀌었어. 다시 말해줘', undo: false };
    default:
      return { kind: 'note', note: '시간이 지나서 닫혔어. 다시 말해줘', undo: false };
  }
}

/** The line the card shows after an undo, by the service's answer; null when it worked. */
export function revertResultText(status: unknown): string | null {
  switch (status) {
    case 'reverted':
      return null;
    case 'too_late':
      return '10분이 지나서 못 되돌려. 화면에서 고쳐줘';
    case 'changed':
      return '그사이 고친 기록이라 그대로 뒀어. 화면에서 고쳐줘';
    default:
      return '이건 되돌릴 수 없어. 화면에서 고쳐줘';
  }
}
