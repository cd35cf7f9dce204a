import { ConversationScreen } from './ConversationScreen';
import './assistant.css';

/** The `assistant` page of the main layout. */
export default function AssistantPage() {
  return <ConversationScreen compact={false} />;
}
