// The conversation screen's state and operations. One instance per screen: the main window and the
// mini window each keep their own conversation and meet only through the service.

import { useCallback, useEffect, useRef, useState } from 'react';
import { SERVICE_KEY, SERVICE_URL } from '../foundation/service';
import { serviceMessage } from '../foundation/serviceErrors';
import { revertResultText } from './actionCards';
import {
  type ConversationItem,
  type Decision,
  currentAccessToken,
  decideAction,
  deleteMemory,
  readActions,
  readConversations,
  readMemories,
  readMessages,
  revertAction,
} from './chatData';
import { type ChatEvent, streamChat } from './chatStream';
import {
  FAILURE_LINE,
  type Turn,
  applyChatEvent,
  buildTurns,
  markFailed,
  markMemoryDeleted,
  pendingTurns,
  setActionStatus,
} from './turns';

export const LOGIN_LOST = '로그인이 풀렸어요. 다시 로그인해 주세요';

/** An operation of a card or note: null when it worked, else the text to show. */
export type CardResult = Promise<string | null>;

export interface Conversation {
  conversations: ConversationItem[];
  openId: string | null;
  turns: Turn[];
  loading: boolean;
  sending: boolean;
  open(id: string): void;
  newConversation(): void;
  send(text: string): boolean;
  decide(actionId: string, decision: Decision): CardResult;
  revert(actionId: string): CardResult;
  forget(memoryId: string): CardResult;
}

function settled<T>(promise: Promise<T>, fallback: T): Promise<T> {
  return promise.catch(() => fallback);
}

export function useConversation(): Conversation {
  const [conversations, setConversations] = useState<ConversationItem[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [turns, setTurns] = useState<Turn[]>([]);
  const [loading, setLoading] = useState(true);
  const [sending, setSending] = useState(false);

  // Mirrors read inside async work, where the state of the render that started it is stale.
  const openIdRef = useRef<string | null>(null);
  const sendingRef = useRef(false);
  const loadingRef = useRef(true);
  const inFlight = useRef<AbortController | null>(null);
  // Every open(), newConversation() and the screen going away start a new generation; reads that
  // began in an older one are dropped when they complete.
  const generation = useRef(0);
  const mounted = useRef(false);

  const setLoadingBoth = (value: boolean) => {
    loadingRef.current = value;
    setLoading(value);
  };

  const setOpen = (id: string | null) => {
    openIdRef.current = id;
    setOpenId(id);
  };

  const abortInFlight = () => {
    inFlight.current?.abort();
    inFlight.current = null;
  };

  const open = useCallback(async (id: string) => {
    abortInFlight();
    const ticket = ++generation.current;
    setOpen(id);
    setTurns([]);
    setLoadingBoth(true);
    let next: Turn[] = [];
    try {
      const messages = await readMessages(id);
      const replyIds = messages.filter((message) => message.role === 'assistant').map((message) => message.id);
      const [actions, memories] =
        replyIds.length > 0
          ? await Promise.all([settled(readActions(replyIds), []), settled(readMemories(replyIds), [])])
          : [[], []];
      next = buildTurns(messages, actions, memories);
    } catch {
      // A conversation that cannot be read shows empty; the user can pick it again.
    }
    if (ticket !== generation.current) return;
    setTurns(next);
    setLoadingBoth(false);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const ticket = ++generation.current;
    void (async () => {
      const list = await settled(readConversations(), []);
      if (ticket !== generation.current) return;
      setConversations(list);
      const first = list[0];
      if (first) void open(first.id);
      else setLoadingBoth(false);
    })();
    return () => {
      mounted.current = false;
      generation.current++;
      abortInFlight();
    };
  }, [open]);

  const newConversation = useCallback(() => {
    abortInFlight();
    generation.current++;
    setOpen(null);
    setTurns([]);
    setLoadingBoth(false);
  }, []);

  const send = useCallback((raw: string): boolean => {
    const text = raw.trim();
    // While a conversation loads, its history would replace the new turns when it arrives.
    if (text === '' || sendingRef.current || loadingRef.current) return false;
    sendingRef.current = true;
    setSending(true);
    setTurns((previous) => [...previous, ...pendingTurns(text)]);
    const controller = new AbortController();
    inFlight.current = controller;

    const onEvent = (event: ChatEvent) => {
      if (event.type === 'meta') setOpen(event.conversationId);
      setTurns((previous) => applyChatEvent(previous, event));
    };

    void (async () => {
      try {
        const accessToken = await currentAccessToken();
        if (accessToken === null) throw new Error(LOGIN_LOST);
        controller.signal.throwIfAborted();
        await streamChat({
          fetch: (input, init) => globalThis.fetch(input, init),
          projectUrl: SERVICE_URL,
          publishableKey: SERVICE_KEY,
          accessToken,
          message: text,
          conversationId: openIdRef.current,
          client: 'desktop',
          signal: controller.signal,
          onEvent,
        });
        const list = await readConversations().catch(() => null);
        if (list && mounted.current) setConversations(list);
      } catch (error) {
        if (!controller.signal.aborted) {
          const message = serviceMessage(error) ?? '';
          setTurns((previous) => markFailed(previous, message.includes('로그인') ? message : FAILURE_LINE));
        }
      } finally {
        sendingRef.current = false;
        if (inFlight.current === controller) inFlight.current = null;
        if (mounted.current) setSending(false);
      }
    })();
    return true;
  }, []);

  const decide = useCallback(async (actionId: string, decision: Decision) => {
    try {
      const status = await decideAction(actionId, decision);
      setTurns((previous) => setActionStatus(previous, actionId, status));
      return null;
    } catch (error) {
      return serviceMessage(error) ?? '저장하지 못했어요';
    }
  }, []);

  const revert = useCallback(async (actionId: string) => {
    try {
      const status = await revertAction(actionId);
      if (status === 'reverted') setTurns((previous) => setActionStatus(previous, actionId, 'reverted'));
      return revertResultText(status);
    } catch (error) {
      return serviceMessage(error) ?? '되돌리지 못했어요';
    }
  }, []);

  const forget = useCallback(async (memoryId: string) => {
    try {
      await deleteMemory(memoryId);
      setTurns((previous) => markMemoryDeleted(previous, memoryId));
      return null;
    } catch (error) {
      return serviceMessage(error) ?? '지우지 못했어요';
    }
  }, []);

  return {
    conversations,
    openId,
    turns,
    loading,
    sending,
    open: (id) => void open(id),
    newConversation,
    send,
    decide,
    revert,
    forget,
  };
}
