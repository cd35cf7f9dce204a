import { useRef, useState } from 'react';
import { Button } from '../foundation/Button';
import { Mascot } from '../foundation/Mascot';
import { useProfile } from '../foundation/ProfileProvider';
import { honorificLabel, vocativeOf } from '../foundation/profile';
import { ChatInput } from './ChatInput';
import { ConversationList } from './ConversationList';
import { MemoriesDialog } from './MemoriesDialog';
import { MessageArea } from './MessageArea';
import { MODE_LABELS } from '../foundation/mascot';
import type { Look } from './looks';
import { currentLook } from './turns';
import { useConversation } from './useConversation';
import { useReplyAnnouncement } from './replyAnnouncement';

export interface ConversationScreenProps {
  /** The mini window's layout: no conversation list, a low header with "새 대화". */
  compact: boolean;
}

export function ConversationScreen({ compact }: ConversationScreenProps) {
  const conversation = useConversation();
  const { profile } = useProfile();
  const [input, setInput] = useState('');
  const [memoriesOpen, setMemoriesOpen] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);

  const label = honorificLabel(profile);
  const nickname = profile?.nickname;
  const look = currentLook(conversation.turns);
  const announcement = useReplyAnnouncement(conversation.turns, conversation.sending);

  function sendText(text: string) {
    if (conversation.send(text)) setInput('');
    box.current?.focus();
  }

  function handleNew() {
    conversation.newConversation();
    box.current?.focus();
  }

  return (
    <div className={compact ? 'chat chat--compact' : 'chat'}>
      {compact ? null : (
        <ConversationList
          conversations={conversation.conversations}
          openId={conversation.openId}
          sending={conversation.sending}
          onOpen={conversation.open}
          onNew={handleNew}
          onShowMemories={() => setMemoriesOpen(true)}
        />
      )}
      <section className="chat__main" aria-label={label}>
        <ChatHeader
          label={label}
          look={look}
          compact={compact}
          sending={conversation.sending}
          onNew={handleNew}
        />
        <MessageArea
          turns={conversation.turns}
          loading={conversation.loading}
          vocative={nickname ? vocativeOf(nickname) : null}
          onSuggest={sendText}
          onDecide={conversation.decide}
          onRevert={conversation.revert}
          onForget={conversation.forget}
        />
        <ChatInput
          value={input}
          onChange={setInput}
          onSubmit={() => sendText(input)}
          sending={conversation.sending}
          waiting={conversation.loading}
          placeholder={`${label}한테 말 걸기 (Enter 보내기, Shift+Enter 줄바꿈)`}
          boxRef={box}
        />
        <p className="visually-hidden" role="status" aria-live="polite">
          {announcement}
        </p>
      </section>
      {memoriesOpen && !compact ? <MemoriesDialog onClose={() => setMemoriesOpen(false)} /> : null}
    </div>
  );
}

interface ChatHeaderProps {
  label: string;
  look: Look;
  compact: boolean;
  sending: boolean;
  onNew: () => void;
}

function ChatHeader({ label, look, compact, sending, onNew }: ChatHeaderProps) {
  const serious = look.mode === 'serious';
  return (
    <header className={serious ? 'chat__header is-serious' : 'chat__header'}>
      <div className="chat__header-text">
        <h1 className="chat__title">{label}</h1>
        <span className="chat__badge">{MODE_LABELS[look.mode]}</span>
      </div>
      {compact ? (
        <Button variant="weak" className="chat__new" disabled={sending} onClick={onNew}>
          새 대화
        </Button>
      ) : (
        <Mascot look={look} size={150} className="chat__header-mascot" />
      )}
    </header>
  );
}
