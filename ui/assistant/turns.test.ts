import { describe, expect, it } from 'vitest';
import type { ChatEvent } from './chatStream';
import { normalizeLook } from './looks';
import type { ActionRecord } from './records';
import {
  type AssistantTurn,
  FAILURE_LINE,
  type Turn,
  applyChatEvent,
  buildTurns,
  currentLook,
  markFailed,
  pendingTurns,
} from './turns';

function action(id: string, status = 'applied', messageId = 'm1'): ActionRecord {
  return {
    id,
    message_id: messageId,
    kind: 'ledger_entry',
    summary: id,
    status,
    expires_at: '2030-01-01T00:00:00Z',
    auto: true,
    decided_at: null,
  };
}

function applyAll(turns: Turn[], events: ChatEvent[]): Turn[] {
  return events.reduce(applyChatEvent, turns);
}

function lastAssistant(turns: Turn[]): AssistantTurn {
  const last = turns.at(-1);
  if (last?.role !== 'assistant') throw new Error('no assistant turn last');
  return last;
}

describe('applying stream events to the waiting reply', () => {
  it.each<{ name: string; events: ChatEvent[]; expected: Partial<AssistantTurn> }>([
    {
      name: 'a bold marker split between pieces is removed once both stars arrived',
      events: [
        { type: 'delta', text: '진짜 *' },
        { type: 'delta', text: '*중요*' },
        { type: 'delta', text: '*해' },
      ],
      expected: { text: '진짜 중요해', status: 'streaming' },
    },
    {
      name: 'a single star stays, three stars leave one',
      events: [
        { type: 'delta', text: '별*하나 ' },
        { type: 'delta', text: '**' },
        { type: 'delta', text: '* 끝' },
      ],
      expected: { text: '별*하나 * 끝' },
    },
    {
      name: 'look is normalised and starts streaming',
      events: [{ type: 'look', look: { mode: 'serious', expression: 'sleeping' } }],
      expected: { look: { mode: 'casual', expression: 'default' }, status: 'streaming', text: '' },
    },
    {
      name: 'done ends it; meta changes nothing',
      events: [
        { type: 'meta', conversationId: 'c1' },
        { type: 'look', look: { mode: 'serious', expression: 'praise' } },
        { type: 'delta', text: '좋아' },
        { type: 'done', messageId: 'm1', provider: 'claude', model: 'x' },
      ],
      expected: { text: '좋아', look: { mode: 'serious', expression: 'praise' }, status: 'done' },
    },
    {
      name: 'an error before any text shows the standard line with the doomed look',
      events: [{ type: 'error', message: 'internal detail' }],
      expected: { text: FAILURE_LINE, look: { mode: 'casual', expression: 'doomed' }, status: 'error' },
    },
    {
      name: 'an error after some text keeps the text and look',
      events: [
        { type: 'look', look: { mode: 'casual', expression: 'praise' } },
        { type: 'delta', text: '반쯤' },
        { type: 'error', message: 'x' },
      ],
      expected: { text: '반쯤', look: { mode: 'casual', expression: 'praise' }, status: 'error' },
    },
    {
      name: 'actions and memories are appended in order',
      events: [
        { type: 'action', action: action('a1', 'pending') },
        { type: 'memory', memory: { id: 'r1', content: 'c', message_id: 'm1' } },
        { type: 'action', action: action('a2', 'pending') },
      ],
      expected: {
        actions: [action('a1', 'pending'), action('a2', 'pending')],
        memories: [{ id: 'r1', content: 'c', message_id: 'm1' }],
        status: 'typing',
      },
    },
  ])('$name', ({ events, expected }) => {
    const turns = applyAll(pendingTurns('질문'), events);
    expect(turns).toHaveLength(2);
    expect(lastAssistant(turns)).toMatchObject(expected);
  });

  it('ignores events when the last turn is not an assistant turn', () => {
    const turns: Turn[] = [{ key: 'u', role: 'user', text: 'hi' }];
    for (const event of [
      { type: 'delta', text: 'x' },
      { type: 'error', message: 'x' },
      { type: 'action', action: action('a1') },
    ] satisfies ChatEvent[]) {
      expect(applyChatEvent(turns, event)).toBe(turns);
    }
  });

  it('reverted reaches the action in every earlier assistant turn', () => {
    const history = buildTurns(
      [
        { id: 'm1', role: 'assistant', content: '적었어', mode: 'casual', expression: 'praise' },
        { id: 'm2', role: 'user', content: '취소해', mode: null, expression: null },
      ],
      [action('a1', 'applied', 'm1'), action('a2', 'applied', 'm1')],
      [],
    );
    const turns = applyChatEvent([...history, ...pendingTurns('되돌려')], { type: 'reverted', id: 'a1' });
    expect((turns[0] as AssistantTurn).actions?.map((a) => a.status)).toEqual(['reverted', 'applied']);
  });
});

describe('turn helpers', () => {
  it('local keys grow by one, two per send', () => {
    const [user, reply] = pendingTurns('a');
    const [nextUser] = pendingTurns('b');
    const number = (key: string) => Number(key.replace('local-', ''));
    expect(number(reply.key) - number(user.key)).toBe(1);
    expect(number(nextUser.key) - number(reply.key)).toBe(1);
    expect(reply).toMatchObject({ text: '', look: { mode: 'casual', expression: 'sleeping' }, status: 'typing' });
  });

  it('marking as failed with a login line keeps a reply that already has text', () => {
    const login = '로그인이 풀렸어요. 다시 로그인해 주세요';
    expect(lastAssistant(markFailed(pendingTurns('a'), login))).toMatchObject({ text: login, status: 'error' });
  });

  it('the current look is the last assistant look, casual/default without one', () => {
    expect(currentLook([])).toEqual({ mode: 'casual', expression: 'default' });
    const turns = applyChatEvent(pendingTurns('a'), { type: 'look', look: { mode: 'serious', expression: 'worried' } });
    expect(currentLook([...turns, { key: 'u', role: 'user', text: 'x' }])).toEqual({
      mode: 'serious',
      expression: 'worried',
    });
    expect(currentLook(pendingTurns('b'))).toEqual({ mode: 'casual', expression: 'sleeping' });
  });

  it('builds turns from history: stars removed, looks normalised, records attached to their reply', () => {
    const turns = buildTurns(
      [
        { id: 'm0', role: 'user', content: '**그대로**', mode: null, expression: null },
        { id: 'm1', role: 'assistant', content: '**굵게** 말해', mode: 'serious', expression: 'sleeping' },
        { id: 'm2', role: 'assistant', content: '그냥', mode: 'casual', expression: 'nagging' },
        { id: 'm3', role: 'system', content: 'hidden', mode: null, expression: null },
      ],
      [action('a2', 'applied', 'm2'), action('a1', 'applied', 'm2'), action('ax', 'applied', 'other')],
      [{ id: 'r1', content: '기억', message_id: 'm1' }],
    );
    expect(turns).toEqual([
      { key: 'm0', role: 'user', text: '**그대로**' },
      {
        key: 'm1',
        role: 'assistant',
        text: '굵게 말해',
        look: { mode: 'casual', expression: 'default' },
        status: 'done',
        memories: [{ id: 'r1', content: '기억', message_id: 'm1' }],
      },
      {
        key: 'm2',
        role: 'assistant',
        text: '그냥',
        look: { mode: 'casual', expression: 'nagging' },
        status: 'done',
        actions: [action('a2', 'applied', 'm2'), action('a1', 'applied', 'm2')],
      },
    ]);
  });
});

describe('normalizeLook', () => {
  it.each([
    ['serious', 'worried', 'serious', 'worried'],
    ['serious', 'nagging', 'casual', 'default'],
    ['casual', 'sleeping', 'casual', 'sleeping'],
    ['casual', 'worried', 'casual', 'default'],
    ['Serious', 'default', 'casual', 'default'],
    [undefined, 'praise', 'casual', 'default'],
    ['casual', null, 'casual', 'default'],
  ])('%s / %s → %s / %s', (mode, expression, wantMode, wantExpression) => {
    expect(normalizeLook(mode, expression)).toEqual({ mode: wantMode, expression: wantExpression });
  });
});
