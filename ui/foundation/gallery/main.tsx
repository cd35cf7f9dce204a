import './gallery.css';
import { startScreens } from '../start';
import { Gallery } from './Gallery';

startScreens(<Gallery />);
