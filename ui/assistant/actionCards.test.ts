import { describe, expect, it } from 'vitest';
import { type CardState, cardState, revertResultText } from './actionCards';
import type { ActionRecord } from './records';

const NOW = Date.parse('2025-03-01T12:00:00Z');
const minutesAgo = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

function record(fields: Partial<ActionRecord>): ActionRecord {
  return {
    id: 'a1',
    message_id: 'm1',
    kind: 'meal_log',
    summary: '점심',
    status: 'applied',
    expires_at: minutesAgo(-30),
    auto: true,
    decided_at: minutesAgo(1),
    ...fields,
  };
}

describe('cardState', () => {
  it.each<{ name: string; fields: Partial<ActionRecord>; state: CardState }>([
    {
      name: 'auto-applied meal decided 9 minutes ago offers undo',
      fields: { decided_at: minutesAgo(9) },
      state: { kind: 'note', note: '식단에 넣었어', undo: true },
    },
    {
      name: 'the same decided 11 minutes ago does not',
      fields: { decided_at: minutesAgo(11) },
      state: { kind: 'note', note: '식단에 넣었어', undo: false },
    },
    {
      name: 'an applied ledger entry saved by hand never offers undo',
      fields: { kind: 'ledger_entry', auto: false },
      state: { kind: 'note', note: '가계부에 적었어', undo: false },
    },
    {
      name: 'an applied trade cannot be undone',
      fields: { kind: 'trade' },
      state: { kind: 'note', note: '매매 기록에 넣었어', undo: false },
    },
    {
      name: 'no decision time, no undo',
      fields: { decided_at: null },
      state: { kind: 'note', note: '식단에 넣었어', undo: false },
    },
    {
      name: 'an unknown kind shows an empty note',
      fields: { kind: 'teleport' },
      state: { kind: 'note', note: '', undo: false },
    },
    {
      name: 'an inherited property name is not a kind',
      fields: { kind: 'toString' },
      state: { kind: 'note', note: '', undo: false },
    },
    {
      name: 'a pending action before its expiry offers save',
      fields: { status: 'pending', decided_at: null },
      state: { kind: 'decision', applyLabel: '저장' },
    },
    {
      name: 'a pending record_delete offers 지우기',
      fields: { status: 'pending', kind: 'record_delete' },
      state: { kind: 'decision', applyLabel: '지우기' },
    },
    {
      name: 'an expired pending action is closed',
      fields: { status: 'pending', expires_at: minutesAgo(1) },
      state: { kind: 'note', note: '시간이 지나서 닫혔어. 다시 말해줘', undo: false },
    },
    {
      name: 'a stale action asks to say it again',
      fields: { status: 'stale' },
      state: { kind: 'note', note: '그사이 바뀌었어. 다시 말해줘', undo: false },
    },
    { name: 'reverted', fields: { status: 'reverted' }, state: { kind: 'note', note: '되돌렸어', undo: false } },
    { name: 'cancelled', fields: { status: 'cancelled' }, state: { kind: 'note', note: '취소했어', undo: false } },
    {
      name: 'an unknown status counts as closed',
      fields: { status: 'archived' },
      state: { kind: 'note', note: '시간이 지나서 닫혔어. 다시 말해줘', undo: false },
    },
  ])('$name', ({ fields, state }) => {
    expect(cardState(record(fields), NOW)).toEqual(state);
  });
});

describe('revertResultText', () => {
  it.each([
    ['reverted', null],
    ['too_late', '10분이 지나서 못 되돌려. 화면에서 고쳐줘'],
    ['changed', '그사이 고친 기록이라 그대로 뒀어. 화면에서 고쳐줘'],
    ['applied', '이건 되돌릴 수 없어. 화면에서 고쳐줘'],
    [undefined, '이건 되돌릴 수 없어. 화면에서 고쳐줘'],
  ])('%s → %s', (status, text) => {
    expect(revertResultText(status)).toBe(text);
  });
});
