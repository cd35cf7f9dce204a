// The turns of a conversation and every change the screen makes to them. All functions are pure:
// they take the turns and give new ones, so a React state update is one call.

import type { ChatEvent } from './chatStream';
import { DEFAULT_LOOK, FAILED_LOOK, type Look, WAITING_LOOK, normalizeLook } from './looks';
import type { ActionRecord, MemoryRecord } from './records';

export type TurnStatus = 'typing' | 'streaming' | 'done' | 'error';

export interface MemoryNote extends MemoryRecord {
  deleted?: boolean;
}

export interface UserTurn {
  key: string;
  role: 'user';
  text: string;
}

export interface AssistantTurn {
  key: string;
  role: 'assistant';
  text: string;
  look: Look;
  status: TurnStatus;
  actions?: ActionRecord[];
  memories?: MemoryNote[];
}

export type Turn = UserTurn | AssistantTurn;

export const FAILURE_LINE = '아 서버가 나보다 더 누워있네. 잠깐 뒤에 다시 보내줘';

export function stripBold(text: string): string {
  return text.includes('**') ? text.replaceAll('**', '') : text;
}

/**
 * The stored text never holds "**", so only its last star can pair with the new piece. Removing the
 * markers from just that tail gives the same text as removing them from the whole joined text, and
 * keeps a long reply linear in its length.
 */
export function appendStripped(text: string, piece: string): string {
  if (text.endsWith('*')) return text.slice(0, -1) + stripBold('*' + piece);
  return text + stripBold(piece);
}

// Local keys are unique per window: the counter lives as long as the window's screens do.
let localCounter = 0;
export function nextLocalKey(): string {
  return `local-${localCounter++}`;
}

export function pendingTurns(text: string): [UserTurn, AssistantTurn] {
  return [
    { key: nextLocalKey(), role: 'user', text },
    { key: nextLocalKey(), role: 'assistant', text: '', look: WAITING_LOOK, status: 'typing' },
  ];
}

function updateLast(turns: Turn[], change: (turn: AssistantTurn) => AssistantTurn): Turn[] {
  const last = turns.at(-1);
  if (!last || last.role !== 'assistant') return turns;
  const next = turns.slice();
  next[next.length - 1] = change(last);
  return next;
}

function updateAssistants(turns: Turn[], change: (turn: AssistantTurn) => AssistantTurn): Turn[] {
  let changed = false;
  const next = turns.map((turn) => {
    if (turn.role !== 'assistant') return turn;
    const updated = change(turn);
    if (updated !== turn) changed = true;
    return updated;
  });
  return changed ? next : turns;
}

export function markFailed(turns: Turn[], line: string): Turn[] {
  return updateLast(turns, (turn) =>
    turn.text !== ''
      ? { ...turn, status: 'error' }
      : { ...turn, text: line, look: FAILED_LOOK, status: 'error' },
  );
}

export function applyChatEvent(turns: Turn[], event: ChatEvent): Turn[] {
  switch (event.type) {
    case 'meta':
      return turns;
    case 'look':
      return updateLast(turns, (turn) => ({
        ...turn,
        look: normalizeLook(event.look.mode, event.look.expression),
        status: 'streaming',
      }));
    case 'delta':
      return updateLast(turns, (turn) => ({
        ...turn,
        text: appendStripped(turn.text, event.text),
        status: 'streaming',
      }));
    case 'done':
      return updateLast(turns, (turn) => ({ ...turn, status: 'done' }));
    case 'error':
      // The service's own message is for developers; the user sees the mascot's line.
      return markFailed(turns, FAILURE_LINE);
    case 'action':
      return updateLast(turns, (turn) => ({ ...turn, actions: [...(turn.actions ?? []), event.action] }));
    case 'memory':
      return updateLast(turns, (turn) => ({ ...turn, memories: [...(turn.memories ?? []), event.memory] }));
    case 'reverted':
      return setActionStatus(turns, event.id, 'reverted');
  }
}

export function setActionStatus(turns: Turn[], actionId: string, status: string): Turn[] {
  return updateAssistants(turns, (turn) =>
    turn.actions?.some((action) => action.id === actionId)
      ? { ...turn, actions: turn.actions.map((action) => (action.id === actionId ? { ...action, status } : action)) }
      : turn,
  );
}

export function markMemoryDeleted(turns: Turn[], memoryId: string): Turn[] {
  return updateAssistants(turns, (turn) =>
    turn.memories?.some((memory) => memory.id === memoryId)
      ? {
          ...turn,
          memories: turn.memories.map((memory) => (memory.id === memoryId ? { ...memory, deleted: true } : memory)),
        }
      : turn,
  );
}

/** The look of the last assistant turn; the header follows it. */
export function currentLook(turns: readonly Turn[]): Look {
  for (let i = turns.length - 1; i >= 0; i--) {
    const turn = turns[i];
    if (turn?.role === 'assistant') return turn.look;
  }
  return DEFAULT_LOOK;
}

export interface StoredMessage {
  id: string;
  role: string;
  content: string;
  mode: unknown;
  expression: unknown;
}

/** Builds the turns of a conversation read back from the service, oldest first. */
export function buildTurns(
  messages: readonly StoredMessage[],
  actions: readonly ActionRecord[],
  memories: readonly MemoryRecord[],
): Turn[] {
  return messages.flatMap((message): Turn[] => {
    if (message.role === 'user') return [{ key: message.id, role: 'user', text: message.content }];
    // Only the two speakers are drawn; any other role the service may store is not a turn.
    if (message.role !== 'assistant') return [];
    const turn: AssistantTurn = {
      key: message.id,
      role: 'assistant',
      text: stripBold(message.content),
      look: normalizeLook(message.mode, message.expression),
      status: 'done',
    };
    const own = actions.filter((action) => action.message_id === message.id);
    if (own.length > 0) turn.actions = own;
    const remembered = memories.filter((memory) => memory.message_id === message.id);
    if (remembered.length > 0) turn.memories = remembered;
    return [turn];
  });
}
